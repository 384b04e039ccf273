#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <vector>

namespace corvale::platform {

// The mount points this thread sees (its mount namespace's /proc mountinfo), as absolute paths;
// empty when the table can't be read.
std::vector<std::filesystem::path> mountPoints();

// The mount points at `folder` (a real path) or inside it, in the table's order. The table also
// names bind mounts, which keep the device number of the disk they lie on.
std::vector<std::filesystem::path> mountsAtOrBelow(const std::filesystem::path& folder);

// Whether the item a status call answered for is the root of a mount: another disk, or a folder
// bind-mounted there. The walks that go by open folders ask this of each folder they enter; a
// change of device they see for themselves.
bool isMountRoot(const struct statx& info);

// Whether the open folder lies on `device` and is no mount's root: a walk that keeps to one disk
// enters it. False when the folder can't be asked.
bool keepsTo(int folder, dev_t device);

}  // namespace corvale::platform
