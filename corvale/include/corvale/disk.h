#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvale/date.h"

namespace corvale {

// Size and free space of the volume holding a path.
struct DiskSpace {
    std::int64_t total = 0;  // bytes
    std::int64_t free = 0;   // bytes available to unprivileged users

    // 0 and 0 when the volume cannot be asked.
    static DiskSpace current(const std::filesystem::path& path);
    bool operator==(const DiskSpace&) const = default;
};

// What the folder walker counts.
struct WalkCounts {
    std::uint64_t allocated = 0;    // bytes allocated; a hard-linked file counts its share only
    std::uint64_t reclaimable = 0;  // bytes that deleting would free
    std::uint64_t files = 0;        // non-folder entries counted
    std::uint64_t errors = 0;       // unreadable entries and folders, folders too deep to enter
};

// Measures the path without following links, without leaving its device, without entering a
// mount point below it (a bind mount keeps the device, but each folder tells whether it is a
// mount's root) and at most 200 folder levels deep. Returns 0, or the errno of the first step that
// failed (ECANCELED when the thread's stop token ended the walk); the counts then stay 0.
// Reentrant: several walks may run at once, each on a few threads of its own. The walk sees every
// name: `repositories`, when given, gets the folders holding an entry named ".git" (a repository,
// worktree or submodule of its own), relative to the path ("" for the path itself), in ascending
// order.
int measureTree(const std::filesystem::path& path, WalkCounts& counts,
                std::vector<std::string>* repositories = nullptr);

// How many bytes a folder (or set of folders) occupies, and how many deleting it frees.
struct DiskUsage {
    DiskUsage() = default;
    DiskUsage(std::int64_t allocatedBytes, std::int64_t reclaimableBytes)
        : allocated(allocatedBytes), reclaimable(reclaimableBytes) {}

    std::int64_t allocated = 0;
    std::int64_t reclaimable = 0;
    // What the walk met besides bytes: the folders holding a ".git" (as `measureTree` names them),
    // and whether some folder could not be read or lay too deep to look into.
    std::vector<std::string> repositories;
    bool partial = false;

    // The walker's figures and the repositories it met.
    static DiskUsage of(const WalkCounts& counts, std::vector<std::string> repositories);
    // 0 and 0 when the walker fails.
    static DiskUsage measure(const std::filesystem::path& path);
    // The sum of each path's measure; a failing path counts 0. Repositories are named below the
    // last component of their path.
    static DiskUsage measure(const std::vector<std::filesystem::path>& paths);

    // The same usage, its repositories named from a folder above the measured one, in which
    // `from` names the measured folder.
    DiskUsage namedFrom(const std::filesystem::path& from) const;

    // "" unless allocated exceeds reclaimable by more than 100,000,000 bytes; then the sentence,
    // with a leading blank, that warns that part of the size is shared.
    std::string sharedNote() const;

    // Adds the bytes and what was met, the repositories named as they are.
    DiskUsage& operator+=(const DiskUsage& other) {
        allocated += other.allocated;
        reclaimable += other.reclaimable;
        repositories.insert(repositories.end(), other.repositories.begin(),
                            other.repositories.end());
        partial = partial || other.partial;
        return *this;
    }
};

// The item at the path is itself a symbolic link (false when nothing is there).
bool isSymlink(const std::filesystem::path& path);
// The item is a folder and not a symbolic link; false when it cannot be read.
bool isRealDirectory(const std::filesystem::path& path);
// The item itself (a link is not followed) is where a file system is mounted: another disk, or a
// bind mount of a folder. False when it cannot be read.
bool isMountPoint(const std::filesystem::path& path);
// The content modification date of the item itself (a link is not followed), when readable.
std::optional<Date> modified(const std::filesystem::path& path);

}  // namespace corvale
