#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "corvale/shell.h"

namespace testkit {

// A real git repository in a test folder. Git runs isolated from any user or system configuration
// (the test main sets GIT_CONFIG_GLOBAL=/dev/null and GIT_CONFIG_NOSYSTEM=1).
class GitRepo {
public:
    // Runs `git init` with the initial branch `branch` in `path` (created when missing).
    explicit GitRepo(std::filesystem::path path, const std::string& branch = "main");

    const std::filesystem::path& path() const { return path_; }

    // Runs git in the repository; a failure fails the current test.
    corvale::CommandResult git(const std::vector<std::string>& args) const;
    // Writes the files (relative paths to contents), stages everything and commits.
    void commit(const std::string& message, const std::map<std::string, std::string>& files = {}) const;
    // Adds a linked worktree at `where` on a new branch.
    void addWorktree(const std::filesystem::path& where, const std::string& branch) const;

private:
    std::filesystem::path path_;
};

}  // namespace testkit
