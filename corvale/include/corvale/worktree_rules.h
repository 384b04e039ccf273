#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "corvale/ignored_look.h"
#include "corvale/models.h"

namespace corvale {

// What the worktree rules judge.
struct WorktreeFacts {
    std::optional<std::string> branch;  // none for a detached HEAD
    bool isLocked = false;
    bool isDirty = false;   // git reports something other than ignored files
    bool isMerged = false;  // HEAD is an ancestor of the default branch
    bool isInUse = false;
    std::vector<std::string> ignored;     // as git prints them, relative, folders with a trailing "/"
    std::optional<std::int64_t> idleDays;  // since git last recorded activity
    // Mount points at or below the worktree, relative to it ("" for the worktree itself): git
    // would delete what lies on the other disk and then fail.
    std::vector<std::string> mounts;
    // Folders git could not read while listing the worktree's files, in git's order, then what the
    // size walk could not read; relative.
    std::vector<std::string> unread;
    // Git printed something else on its error stream while listing them.
    bool gitWarned = false;
    // What a look inside the ignored folders found, by the folder as git printed it.
    std::map<std::string, IgnoredLook::Found> inside;
    // Why the path rules refuse to clean the worktree's folder, when they do.
    std::optional<std::string> refused;
    // Tracked files git was told not to look at that differ from the index, relative.
    std::vector<std::string> hiddenChanges;
    // A submodule is checked out inside: git refuses to remove the worktree.
    bool holdsSubmodule = false;
    // Other worktrees git lists at or below this one, relative to it.
    std::vector<std::string> worktrees;
    // Commits only this worktree's HEAD, its log or its own refs reach.
    bool strayCommits = false;
};

namespace WorktreeRules {

// Path components that mark an ignored path as harmless build or cache output.
const std::unordered_set<std::string>& throwaway();

// Safe, review or blocked, with the sentence for the user; the first rule that applies decides.
Verdict judge(const WorktreeFacts& facts, std::int64_t minIdleDays);
// The verdict of the rules before the ignored files count (the path rules, locked, in use, dirty,
// a mount inside, used lately): when one applies, nothing inside the worktree can change the
// verdict.
std::optional<Verdict> judgeBeforeFiles(const WorktreeFacts& facts, std::int64_t minIdleDays);

// The verdict for the mount points at or below a worktree (relative to it, "" for the worktree
// itself): blocked when there is any, since git would delete what lies on the other disk.
std::optional<Verdict> mounted(const std::vector<std::string>& mounts);

// Whether an ignored path is build or cache output: one of its components is in `throwaway` or
// ends with ".log".
bool isHarmless(std::string_view path);

// Whether the path's last component looks like a secret, a key, a database or a signing file.
// Python bytecode in a __pycache__ folder is output, whatever its module is called.
bool looksPrivate(std::string_view path);

// "a", "a, b", or "a, b and N more".
std::string list(const std::vector<std::string>& items);

// The coding agent behind a folder: "Claude Code" for a path through .claude/worktrees, "Codex"
// for one through .codex/worktrees (the first .claude, then the first .codex, is looked at).
std::optional<std::string> maker(const std::filesystem::path& folder);

}  // namespace WorktreeRules
}  // namespace corvale
