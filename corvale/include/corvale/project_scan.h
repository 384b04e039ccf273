#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "corvale/models.h"
#include "corvale/project_index.h"
#include "corvale/scan_context.h"

// The project task of a disk scan, after the walk: linked worktrees, then build folders.
namespace corvale::ProjectScan {

using Worktrees = std::function<ScanResult(const std::vector<std::filesystem::path>&, const ScanContext&)>;
using BuildFolders = std::function<ScanResult(const std::vector<BuildFolder>&,
                                              const std::vector<std::filesystem::path>& skipping, const ScanContext&)>;

// Judges the walk's worktrees and build folders and hands `yield` the worktrees' result, then the
// build folders' result, skipping build folders inside worktrees offered for removal. Checkouts
// that no linked worktree of the walk's repositories can hold are judged while the worktrees are.
// A scanner that throws gives its category's empty result.
void run(const ProjectIndex& index, const ScanContext& context, const Worktrees& worktrees,
         const BuildFolders& buildFolders, const std::function<void(ScanResult)>& yield);

}  // namespace corvale::ProjectScan
