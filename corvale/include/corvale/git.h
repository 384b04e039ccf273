#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvale/date.h"
#include "corvale/shell.h"

namespace corvale::Git {

// Runs git on the checkout `folder`: "-C folder -c core.fsmonitor=false" and then `args`, through
// the command runner (its environment keeps git from taking optional locks or prompting). Every
// git call of the program goes through here. Failures come back in the result. A folder whose git
// folder `isRepository` turns down gets status 128 without git being run.
CommandResult run(const std::filesystem::path& folder, const std::vector<std::string>& args, double timeout);

// Whether git may be asked about `folder`: false when it has a git folder (or a .git file naming
// one) whose HEAD, or the HEAD of the git folder it shares, is missing or neither a regular file
// nor a link. Git would block reading a FIFO there, or look for another repository further up.
// True for a folder without a .git entry: git finds its own way from there.
bool isRepository(const std::filesystem::path& folder);
// Whether the git folder's HEAD is a regular file or a link, which git reads without blocking.
bool readableHead(const std::filesystem::path& gitDir);

// The checkout's git folder: folder/.git when that is a real folder, else the target of a
// "gitdir:" line in a .git file (a linked worktree or submodule), relative targets resolved
// against `folder`. None when neither reads.
std::optional<std::filesystem::path> gitDir(const std::filesystem::path& folder);

// The last time git recorded anything for the checkout's HEAD: the newer modification date of
// logs/HEAD and HEAD in its git folder.
std::optional<Date> lastActivity(const std::filesystem::path& folder);

// The branch that counts as "main", in a form merge-base accepts: the remote's default branch
// ("origin/main"), else the first of origin/main, origin/master, main, master that exists.
std::optional<std::string> defaultBranch(const std::filesystem::path& folder);

}  // namespace corvale::Git
