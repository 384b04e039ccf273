#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvale/worktree_scanner.h"

// What git keeps of a linked worktree beyond its status: the index entries the status leaves out,
// and the commits that only the worktree itself reaches.
namespace corvale::WorktreeGit {

struct Index {
    // Files git was told not to look at (skip-worktree or assume-unchanged) that are present and
    // differ from the index, in the index's order. Absent ones (a sparse checkout's) are no change.
    std::vector<std::string> hiddenChanges;
    // A submodule is checked out in it, or its git folder keeps one: git won't remove it.
    bool holdsSubmodule = false;
};
// None when git could not tell.
std::optional<Index> index(const std::filesystem::path& worktree);

// Whether the worktree's own HEAD, its private refs or its HEAD's log reach a commit that no
// branch, tag, remote, other ref or log kept by the repository reaches: removing the worktree
// drops that commit. None when that could not be told.
std::optional<bool> strayCommits(const WorktreeScanner::Entry& entry);

}  // namespace corvale::WorktreeGit
