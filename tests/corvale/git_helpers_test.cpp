/*
 * Exercises the Git helpers against both fake and real git. FakeTools records each argument vector
 * passed to git and returns canned output, or passes calls through to the real binary by script.
 * GitRepo and TempDir build real repositories and odd .git entries on disk. The tests check the
 * fixed prefix every invocation carries, how gitDir reads folders and gitdir files, and how
 * lastActivity takes the newer of two file times. They also check the order and pruning of
 * default-branch questions, and that a HEAD which is a FIFO stops every git call before one can
 * block.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "corvale/git.h"
#include "corvale/worktree_scanner.h"
#include "kit/fake_tools.h"
#include "kit/git_repo.h"
#include "kit/temp_dir.h"

using namespace corvale;
using testkit::FakeTools;
using testkit::GitRepo;
using testkit::TempDir;
namespace fs = std::filesystem;

namespace {

// ASSERT_TRUE returns from this helper, not from the test, so a failed time change marks the test
// failed and prints the path, but the caller keeps running.
void setModified(const fs::path& path, double seconds) { ASSERT_TRUE(testkit::setTimes(path, seconds)) << path; }

}  // namespace

// The fallback answers any git call with "out". The recorded call shows the argument order: -C
// with the folder, then -c turning core.fsmonitor off, then the caller's arguments unchanged.
TEST(Git, EveryCallNamesTheFolderAndSwitchesTheMonitorOff) {
    FakeTools tools;
    tools.fallback("git", "out");
    const auto result = Git::run("/some/checkout", {"status", "--porcelain"}, 10);
    EXPECT_EQ(result.stdout, "out");
    const std::vector<std::string> expected{"-C", "/some/checkout", "-c", "core.fsmonitor=false", "status", "--porcelain"};
    ASSERT_EQ(tools.calls("git").size(), 1u);
    EXPECT_EQ(tools.calls("git")[0], expected);
}

TEST(Git, GitDirOfFoldersAndGitFiles) {
    TempDir dir;
    dir.folder("repo/.git");
    dir.file("worktree/.git", "gitdir: ../repo/.git/worktrees/w\n");
    // Spaces after the colon and the trailing CR LF are both trimmed, as the absolute case below
    // expects.
    dir.file("absolute/.git", "gitdir:   /elsewhere/git \r\n");
    dir.file("other/.git", "ref: nothing\n");
    // A file without the gitdir prefix, or whose target bytes are not valid text, yields nullopt
    // rather than a path.
    dir.file("binary/.git", "gitdir: \xFF\xFE\n");
    dir.folder("linked-target/.git");
    dir.folder("linked");
    dir.link("linked/.git", dir / "linked-target/.git");
    dir.folder("plain");

    EXPECT_EQ(Git::gitDir(dir / "repo"), dir / "repo/.git");
    // A relative gitdir target is joined to the worktree folder as written, so the expected path
    // keeps its ".." component.
    EXPECT_EQ(Git::gitDir(dir / "worktree"), dir / "worktree/../repo/.git/worktrees/w");
    EXPECT_EQ(Git::gitDir(dir / "absolute"), fs::path("/elsewhere/git"));
    EXPECT_EQ(Git::gitDir(dir / "other"), std::nullopt);
    EXPECT_EQ(Git::gitDir(dir / "binary"), std::nullopt);
    // The .git here is a symlink to a real git folder, yet it is refused, so gitDir judges the
    // entry itself rather than what it points to.
    EXPECT_EQ(Git::gitDir(dir / "linked"), std::nullopt);  // a folder reached through a link reads as nothing
    EXPECT_EQ(Git::gitDir(dir / "plain"), std::nullopt);
}

// logs/HEAD at 2,000,000 and HEAD at 1,000,000 gives 2,000,000. Raising HEAD to 3,000,000 makes it
// the newer one. With logs/HEAD deleted, HEAD alone still gives 3,000,000.
TEST(Git, LastActivityIsTheNewerOfLogsHeadAndHead) {
    TempDir dir;
    GitRepo repo(dir / "repo");
    repo.commit("first");
    const fs::path git = dir / "repo/.git";
    setModified(git / "logs/HEAD", 2'000'000);
    setModified(git / "HEAD", 1'000'000);
    EXPECT_EQ(Git::lastActivity(repo.path()), 2'000'000);
    setModified(git / "HEAD", 3'000'000);
    EXPECT_EQ(Git::lastActivity(repo.path()), 3'000'000);
    fs::remove(git / "logs/HEAD");
    EXPECT_EQ(Git::lastActivity(repo.path()), 3'000'000);
    // The temporary folder holds a repository below it but is none itself, so there is no activity
    // to report.
    EXPECT_EQ(Git::lastActivity(dir.path()), std::nullopt);
}

TEST(Git, DefaultBranch) {
    TempDir dir;
    GitRepo local(dir / "local", "main");
    local.commit("first");
    EXPECT_EQ(Git::defaultBranch(local.path()), "main");

    GitRepo legacy(dir / "legacy", "master");
    legacy.commit("first");
    EXPECT_EQ(Git::defaultBranch(legacy.path()), "master");

    GitRepo other(dir / "other", "trunk");
    other.commit("first");
    // A local branch named neither main nor master is not guessed at.
    EXPECT_EQ(Git::defaultBranch(other.path()), std::nullopt);

    // A clone knows its remote's default branch, whatever it is called.
    ASSERT_TRUE(Shell::run("git", {"clone", "-q", other.path().string(), (dir / "clone").string()}, 60).ok());
    // The clone's origin/HEAD points at trunk, so the answer carries the origin/ prefix even for a
    // name that is never accepted locally.
    EXPECT_EQ(Git::defaultBranch(dir / "clone"), "origin/trunk");

    EXPECT_EQ(Git::defaultBranch(dir / "missing"), std::nullopt);
}

// Only a verify of origin/master succeeds; the fallback fails every other call with status 1.
// Exactly three calls result: symbolic-ref of origin/HEAD, then origin/main, then origin/master.
// No later candidate is asked.
TEST(Git, DefaultBranchStopsAtTheFirstCandidateThatExists) {
    FakeTools tools;
    tools.answer("git", {"-C", "/r", "-c", "core.fsmonitor=false", "rev-parse", "-q", "--verify", "origin/master"}, "");
    tools.fallback("git", "", 1);
    EXPECT_EQ(Git::defaultBranch("/r"), "origin/master");
    const auto calls = tools.calls("git");
    ASSERT_EQ(calls.size(), 3u);
    // Skipping four elements drops the -C folder -c core.fsmonitor=false prefix checked in the
    // first test.
    EXPECT_EQ(std::vector<std::string>(calls[0].begin() + 4, calls[0].end()),
              (std::vector<std::string>{"symbolic-ref", "-q", "--short", "refs/remotes/origin/HEAD"}));
    EXPECT_EQ(calls[1].back(), "origin/main");
}

// What the git folder already answers "no" to is not asked: a repository without any ref of the
// remote asks for the local branches only; each way a remote ref can be kept brings the questions back.
TEST(Git, DefaultBranchAsksOnlyWhatTheRefsLeaveOpen) {
    TempDir dir;
    GitRepo repo(dir / "repo", "main");
    repo.commit("first");
    FakeTools tools;
    // Every call goes through to the real git, so the answers are real while the calls are still
    // recorded.
    tools.script("git", "exec /usr/bin/git \"$@\"");
    // Reduces each recorded call to its subcommand and last argument. call[3] is the fsmonitor
    // override, so call[4] is the subcommand, and the size check skips calls too short to carry
    // one.
    const auto asked = [&] {
        std::vector<std::string> questions;
        for (const auto& call : tools.calls("git")) {
            if (call.size() > 5 && call[3] == "core.fsmonitor=false") questions.push_back(call[4] + " " + call.back());
        }
        return questions;
    };
    // With no remote refs at all, a single rev-parse of main is the only question asked.
    EXPECT_EQ(Git::defaultBranch(repo.path()), "main");
    EXPECT_EQ(asked(), std::vector<std::string>{"rev-parse main"});

    // A local branch literally named origin/main makes that name verify, so it is returned ahead
    // of main.
    repo.git({"branch", "origin/main"});  // a local branch that "origin/main" also names
    EXPECT_EQ(Git::defaultBranch(repo.path()), "origin/main");
    repo.git({"branch", "-D", "origin/main"});
    repo.git({"update-ref", "refs/remotes/origin/master", "HEAD"});
    EXPECT_EQ(Git::defaultBranch(repo.path()), "origin/master");
    // pack-refs moves the ref into packed-refs, as the assertion checks, so the answer must not
    // depend on the loose ref file.
    repo.git({"pack-refs", "--all"});
    ASSERT_FALSE(fs::exists(repo.path() / ".git/refs/remotes/origin/master"));
    EXPECT_EQ(Git::defaultBranch(repo.path()), "origin/master");
    repo.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/master"});
    EXPECT_EQ(Git::defaultBranch(repo.path()), "origin/master");
    // Once origin/HEAD exists, the symbolic-ref question is asked again and is the last one.
    EXPECT_EQ(asked().back(), "symbolic-ref refs/remotes/origin/HEAD");
}

// Git blocks reading a FIFO: a HEAD that is no file or link is no repository, and git is not run.
TEST(Git, AHeadThatIsNoFileOrLinkIsNoRepository) {
    TempDir dir;
    GitRepo repo(dir / "repo");
    repo.commit("first");
    repo.addWorktree(dir / "linked", "linked");
    EXPECT_TRUE(Git::isRepository(repo.path()));
    EXPECT_TRUE(Git::isRepository(dir / "linked"));
    EXPECT_TRUE(Git::isRepository(dir.folder("plain")))
        << "git finds its own way from a folder without .git";

    // HEAD is moved aside and replaced by a FIFO. The passthrough script then records any git call
    // that still gets made.
    const fs::path head = repo.path() / ".git/HEAD";
    fs::rename(head, dir / "HEAD.saved");
    ASSERT_EQ(::mkfifo(head.c_str(), 0600), 0);
    FakeTools tools;
    tools.script("git", "exec /usr/bin/git \"$@\"");
    EXPECT_FALSE(Git::isRepository(repo.path()));
    EXPECT_FALSE(Git::isRepository(dir / "linked"))
        << "it shares the git folder whose HEAD that is";
    // Status 128 without a time-out and without a recorded call shows the check happens before any
    // git process starts.
    const auto result = Git::run(repo.path(), {"status"}, 60);
    EXPECT_EQ(result.status, 128);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(Git::defaultBranch(repo.path()), std::nullopt);
    EXPECT_TRUE(tools.calls("git").empty());

    fs::remove(head);
    EXPECT_FALSE(Git::isRepository(repo.path())) << "no HEAD: git would look further up";
    fs::rename(dir / "HEAD.saved", head);
    // With HEAD restored, the listing returns one entry, the baseline for the FIFO case that
    // follows.
    EXPECT_EQ(WorktreeScanner::list(repo.path()).size(), 1u);

    // Listing the worktrees reads each one's HEAD.
    const fs::path linkedHead = repo.path() / ".git/worktrees/linked/HEAD";
    fs::remove(linkedHead);
    ASSERT_EQ(::mkfifo(linkedHead.c_str(), 0600), 0);
    const auto before = tools.calls("git").size();
    // A FIFO as the linked worktree's HEAD empties the whole listing, and the unchanged call count
    // shows no git process was started for it.
    EXPECT_TRUE(WorktreeScanner::list(repo.path()).empty());
    EXPECT_EQ(tools.calls("git").size(), before);
    fs::remove(linkedHead);
    fs::remove(head);
    // A relative symbolic link as HEAD still counts as a repository: only an entry that is neither
    // a file nor a link is refused.
    fs::create_symlink("refs/heads/main", head);
    EXPECT_TRUE(Git::isRepository(repo.path()));
}
