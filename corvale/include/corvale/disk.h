#pragma once

#include <sys/types.h>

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

// A file with several hard links, some of which a walk did not meet: deleting what was walked
// frees its blocks only once its other links go too.
struct LinkedFile {
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t bytes = 0;  // allocated
    std::uint64_t own = 0;    // of those, what no other file shares with it
    nlink_t links = 0;        // its link count
    nlink_t met = 0;          // the links the walk met
    // The part of `bytes` the met links stand for: all of it once every link was met.
    std::uint64_t share() const;
    bool operator==(const LinkedFile&) const = default;
};

// What a walk met besides bytes, named relative to the measured path ("" for the path itself), in
// ascending order.
struct WalkFound {
    // The folders holding an entry named ".git": a repository, worktree or submodule of its own.
    std::vector<std::string> repositories;
    // The folders and entries the walk could not read, and the folders too deep to enter.
    std::vector<std::string> unread;
    // The hard-linked files with links outside the path, by device and inode.
    std::vector<LinkedFile> linked;
};

// Measures the path without following links, without leaving its device, without entering a
// mount point below it (a bind mount keeps the device, but each folder tells whether it is a
// mount's root) and at most 200 folder levels deep. A hard-linked file all of whose links lie
// inside is freed with it. Returns 0, or the errno of the first step that failed (ECANCELED when
// the thread's stop token ended the walk); the counts then stay 0. Reentrant: several walks may
// run at once, each on a few threads of its own. The walk sees every name: `found`, when given,
// gets what it met.
int measureTree(const std::filesystem::path& path, WalkCounts& counts, WalkFound* found = nullptr);

// How many bytes a folder (or set of folders) occupies, and how many deleting it frees.
struct DiskUsage {
    DiskUsage() = default;
    DiskUsage(std::int64_t allocatedBytes, std::int64_t reclaimableBytes)
        : allocated(allocatedBytes), reclaimable(reclaimableBytes) {}

    std::int64_t allocated = 0;
    std::int64_t reclaimable = 0;
    // What the walk met besides bytes (as `measureTree` names them), and whether some folder could
    // not be read or lay too deep to look into.
    std::vector<std::string> repositories;
    std::vector<std::string> unread;
    bool partial = false;
    // Hard-linked files with links outside what was measured; a sum frees those whose links all
    // lie inside the measured paths together.
    std::vector<LinkedFile> linked;

    // The walker's figures and what it met.
    static DiskUsage of(const WalkCounts& counts, WalkFound found);
    // 0 and 0 when the walker fails.
    static DiskUsage measure(const std::filesystem::path& path);
    // The sum of each path's measure; a failing path counts 0. Repositories and unread folders are
    // named below the last component of their path.
    static DiskUsage measure(const std::vector<std::filesystem::path>& paths);

    // The same usage, what it met named from a folder above the measured one, in which `from`
    // names the measured folder.
    DiskUsage namedFrom(const std::filesystem::path& from) const;

    // "" unless allocated exceeds reclaimable by more than 100,000,000 bytes; then the sentence,
    // with a leading blank, that warns that part of the size is shared.
    std::string sharedNote() const;

    // Adds the bytes and what was met, named as they are. A hard-linked file met in both counts
    // its links together.
    DiskUsage& operator+=(const DiskUsage& other);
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
