#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "corvale/in_use.h"

// Files the user's processes hold open under a path too long to read: the open-file listing names
// none of them, and /proc tells only that the name is too long. A status call through /proc still
// gives their device and inode, and a look by name finds them below a folder.
namespace corvale::unnamed {

// The files open in the user's processes (as descriptors, working and root folders, programs and
// mapped files) whose path can't be read. None when one of them could not be placed either.
std::optional<std::vector<InUse::Unnamed>> openFiles();

// How far a look below one folder may go.
struct Bound {
    int depth = 256;
    std::size_t entries = 1'000'000;
    std::chrono::steady_clock::duration time = std::chrono::seconds(2);
};

// Whether one of `files` is the folder at `path` (a real path) or lies below it, looked for by
// inode, names only, without leaving its device or entering a mount point below it (a folder with
// one is never cleaned); true also when the look could not finish.
bool holdsAny(const std::filesystem::path& path, const std::vector<InUse::Unnamed>& files,
              const Bound& bound = {});

}  // namespace corvale::unnamed
