/*
 * Drives a real git repository through the shell runner. Every command runs with "-C" on the
 * repository folder and is checked by a non-fatal test expectation. The constructor creates and
 * initialises the folder, and commit() and addWorktree() build on git().
 */
#include "kit/git_repo.h"

#include <gtest/gtest.h>

#include <fstream>

namespace testkit {
namespace fs = std::filesystem;

GitRepo::GitRepo(fs::path path, const std::string& branch) : path_(std::move(path)) {
    fs::create_directories(path_);
    git({"init", "-q", "-b", branch});
}

corvale::CommandResult GitRepo::git(const std::vector<std::string>& args) const {
    std::vector<std::string> full{"-C", path_.string()};
    full.insert(full.end(), args.begin(), args.end());
    auto result = corvale::Shell::run("git", full, 60);
    // EXPECT rather than ASSERT marks the test failed but still hands the failed result back to
    // the caller.
    EXPECT_TRUE(result.ok()) << "git " << args.front() << " failed: " << result.stderr;
    return result;
}

void GitRepo::commit(const std::string& message, const std::map<std::string, std::string>& files) const {
    for (const auto& [relative, content] : files) {
        const fs::path p = path_ / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
    }
    git({"add", "-A"});
    // --allow-empty still makes a commit when no file was given or nothing changed.
    git({"commit", "-q", "--allow-empty", "-m", message});
}

void GitRepo::addWorktree(const fs::path& where, const std::string& branch) const {
    git({"worktree", "add", "-q", "-b", branch, where.string()});
}

}  // namespace testkit
