// The project task: build folders no linked worktree can hold are judged beside the worktrees.
#include "corvale/project_scan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "kit/temp_dir.h"

using namespace corvale;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A repository whose git folder records one linked worktree under it, with a build folder in the
// repository, one in the worktree and one in a checkout beside them.
struct Fixture {
    // Temporary folder holding the whole fixture; every path below is created inside it.
    testkit::TempDir dir;
    fs::path repo = dir.folder("repo");
    fs::path worktree = dir.folder("repo/.worktrees/w");
    ProjectIndex index;
    Fixture() {
        // The repository's record of its linked worktree, naming the worktree's .git. The second
        // test deletes it so the worktree becomes unknown.
        dir.file("repo/.git/worktrees/w/gitdir", (worktree / ".git").string() + "\n");
        // The worktree's .git file points back at that record, so the link is written from both
        // ends.
        dir.file("repo/.worktrees/w/.git", "gitdir: " + (repo / ".git/worktrees/w").string() + "\n");
        index.repos = {repo};
        // Each build folder is paired with the checkout it belongs to. Index 0 belongs to the
        // repository, 1 to the worktree, and 2 to a separate checkout that no worktree contains.
        // The assertions refer to them by these indices.
        index.buildFolders = {{dir.folder("repo/node_modules"), repo},
                              {dir.folder("repo/.worktrees/w/node_modules"), worktree},
                              {dir.folder("other/target"), dir.folder("other")}};
    }
};

// The arguments of one call to the build-folder scanner, kept to check how run split the folders
// between calls.
struct Call {
    std::vector<BuildFolder> folders;
    std::vector<fs::path> skipping;
};

// A candidate located at `where`, titled by its last path component. The worktree verdicts below
// differ only in the optional cleanup action.
Candidate offer(Category category, const fs::path& where, std::optional<CleanupAction> action) {
    return Candidate(where.string(), category, where.filename().string(), "", 1, std::nullopt, Safety::safe,
                     std::move(action), where, std::nullopt);
}

}  // namespace

TEST(ProjectScan, CheckoutsNoWorktreeHoldsAreJudgedWhileTheWorktreesAre) {
    Fixture f;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Call> calls;
    bool sideBySide = false;
    // Records every call under the lock and wakes the worktree scanner, then offers one candidate
    // per folder it was given.
    const auto buildFolders = [&](const std::vector<BuildFolder>& folders, const std::vector<fs::path>& skipping,
                                  const ScanContext&) {
        std::vector<Candidate> found;
        for (const auto& folder : folders) found.push_back(offer(Category::buildFolders, folder.url, std::nullopt));
        std::lock_guard guard(lock);
        calls.push_back({folders, skipping});
        changed.notify_all();
        return ScanResult(Category::buildFolders, std::move(found));
    };
    // Blocks until some build-folder call has been recorded. That can happen only if run starts
    // build-folder scanning before this scanner returns.
    const auto worktrees = [&](const std::vector<fs::path>& repos, const ScanContext&) {
        EXPECT_EQ(repos, std::vector<fs::path>{f.repo});
        std::unique_lock guard(lock);
        // wait_for gives false after 20 s if no call arrived, which is what a run that scans one
        // category strictly after the other would produce.
        sideBySide = changed.wait_for(guard, 20s, [&] { return !calls.empty(); });
        return ScanResult(Category::worktrees,
                          {offer(Category::worktrees, f.worktree, CleanupAction::RemoveWorktree{f.repo, f.worktree})});
    };
    std::vector<ScanResult> results;
    ProjectScan::run(f.index, ScanContext{f.dir.path(), ScanSettings(f.dir.path()), InUse({}, true), 0}, worktrees,
                     buildFolders, [&](ScanResult r) { results.push_back(std::move(r)); });

    EXPECT_TRUE(sideBySide);
    ASSERT_EQ(calls.size(), 2u);
    // The first call gets the repository's own folder and the other checkout. Neither can lie in a
    // worktree, so they need no worktree verdict and skip nothing.
    EXPECT_EQ(calls[0].folders, (std::vector<BuildFolder>{f.index.buildFolders[0], f.index.buildFolders[2]}));
    EXPECT_TRUE(calls[0].skipping.empty());
    // The second call comes after the verdict and gets the worktree's folder. The worktree is
    // listed as skipped because its candidate carries a RemoveWorktree action.
    EXPECT_EQ(calls[1].folders, std::vector<BuildFolder>{f.index.buildFolders[1]});
    EXPECT_EQ(calls[1].skipping, std::vector<fs::path>{f.worktree});
    // The worktree result is delivered first. Both build-folder calls arrive as one result holding
    // all three candidates.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].category, Category::worktrees);
    EXPECT_EQ(results[1].category, Category::buildFolders);
    EXPECT_EQ(results[1].candidates.size(), 3u);
}

// Without the worktrees' records every checkout waits for their verdicts; a scanner that throws
// gives its category's empty result.
TEST(ProjectScan, UnknownWorktreesMakeEveryCheckoutWait) {
    Fixture f;
    // Without this record the repository cannot name its worktree's folder, so no build folder can
    // be judged to lie outside every worktree.
    fs::remove(f.dir / "repo/.git/worktrees/w/gitdir");
    std::vector<Call> calls;
    const auto buildFolders = [&](const std::vector<BuildFolder>& folders, const std::vector<fs::path>& skipping,
                                  const ScanContext&) -> ScanResult {
        // Recorded before throwing, so the test can see that the single call received every
        // folder.
        calls.push_back({folders, skipping});
        throw std::runtime_error("broken scanner");
    };
    const auto worktrees = [&](const std::vector<fs::path>&, const ScanContext&) -> ScanResult {
        // No build-folder call may start before the worktree verdicts are in.
        EXPECT_TRUE(calls.empty());
        return ScanResult(Category::worktrees, {offer(Category::worktrees, f.worktree, std::nullopt)});
    };
    std::vector<ScanResult> results;
    ProjectScan::run(f.index, ScanContext{f.dir.path(), ScanSettings(f.dir.path()), InUse({}, true), 0}, worktrees,
                     buildFolders, [&](ScanResult r) { results.push_back(std::move(r)); });
    ASSERT_EQ(calls.size(), 1u);
    // All three folders come in a single call, in index order.
    EXPECT_EQ(calls[0].folders, f.index.buildFolders);
    EXPECT_TRUE(calls[0].skipping.empty());  // the worktree is offered without an action
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].candidates.size(), 1u);
    // The throwing scanner's category still yields a result with no candidates, and the
    // worktree-first order holds.
    EXPECT_TRUE(results[1].candidates.empty());
}
