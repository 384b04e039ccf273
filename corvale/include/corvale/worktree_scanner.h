#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/disk.h"
#include "corvale/ignored_look.h"
#include "corvale/models.h"
#include "corvale/scan_context.h"
#include "corvale/worktree_rules.h"

namespace corvale::WorktreeScanner {

// One linked worktree of a main checkout.
struct Entry {
    std::filesystem::path repo;
    std::filesystem::path path;
    std::optional<std::string> branch;  // short name; none for a detached HEAD
    bool isLocked = false;
    bool operator==(const Entry&) const = default;
};

// One worktree to judge, with its repository's default branch.
struct Job {
    Entry entry;
    std::optional<std::string> base;
};

// One candidate per linked worktree of the given main checkouts, judged safe, review or blocked.
ScanResult scan(const std::vector<std::filesystem::path>& repos, const ScanContext& context);

// The folders git would list as linked worktrees of these checkouts, whether they exist or not,
// read from their git folders without running git; none when some checkout's records cannot be
// read.
std::optional<std::vector<std::filesystem::path>> linkedFolders(const std::vector<std::filesystem::path>& repos);

// The repository's linked worktrees whose folders exist, in git's order; empty on any git failure.
std::vector<Entry> list(const std::filesystem::path& repo);

// Gathers the worktree's facts from the path rules, git (its status, with the folders it warned it
// couldn't open; its index; the commits only it reaches; the other worktrees it lists), the mount
// table and the context, and judges them. A status, index or commits git cannot give block it; a
// failed merge test counts as not merged. When no earlier rule has decided, the ignored folders are
// looked into within `bound`, and what the size walk could not read counts as unread: `measured`
// is that walk when it was taken already. `others` are more worktree folders (of other
// repositories) to look for inside it.
Verdict evaluate(const Entry& entry, const std::optional<std::string>& base,
                 const ScanContext& context, const IgnoredLook::Bound& bound = {},
                 const std::vector<std::filesystem::path>& others = {},
                 const DiskUsage* measured = nullptr);

// The records of `git worktree list --porcelain -z` after the first (the main worktree), whether
// their folders exist or not.
std::vector<Entry> parseList(std::string_view porcelain, const std::filesystem::path& repo);

// What `git status --porcelain -z --ignored` reports: the ignored paths in git's order, and
// whether anything else was reported; from its error stream, the folders it could not open (in
// its order, without the trailing "/") and whether it warned of anything else.
struct Status {
    std::vector<std::string> ignored;
    bool isDirty = false;
    std::vector<std::string> unread;
    bool warned = false;
};
Status parseStatus(std::string_view porcelain, std::string_view warnings = {});

// The mount points at or below `folder`, as this process sees them, relative to the real path of
// `base` when the folder lies inside it, else to the folder's own ("" for that folder itself).
std::vector<std::string> mountsIn(const std::filesystem::path& folder,
                                  const std::optional<std::filesystem::path>& base = std::nullopt);

}  // namespace corvale::WorktreeScanner
