#pragma once

#include <sys/types.h>

#include <filesystem>
#include <vector>

namespace corvale::platform {

// The mount points this thread sees (its mount namespace's /proc mountinfo), as absolute paths;
// empty when the table can't be read.
std::vector<std::filesystem::path> mountPoints();

// The mount points at `folder` (a real path) or inside it, in the table's order. The table also
// names bind mounts, which keep the device number of the disk they lie on.
std::vector<std::filesystem::path> mountsAtOrBelow(const std::filesystem::path& folder);

// A mount's root, as a status call on its mount point answers.
struct MountRoot {
    dev_t device;
    ino_t inode;
};
// The roots of the mounts strictly inside `folder` (links resolved), for walks that go by open
// folders and have no paths to compare: a folder whose device and inode are one of these is a
// mount point (or the folder bind-mounted there).
std::vector<MountRoot> mountRootsInside(const std::filesystem::path& folder);
bool isMountRoot(const std::vector<MountRoot>& roots, dev_t device, ino_t inode);

}  // namespace corvale::platform
