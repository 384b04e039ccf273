/*
 * Tests ProjectIndex::build, which walks roots to list git checkouts as repos and build folders
 * each paired with the checkout above them. The relative helpers turn absolute results into sorted
 * paths relative to a root, so expectations read as short names. The cases cover which folders are
 * entered or skipped, the depth limit, roots taken as given, and a walk already stopped through a
 * stop token.
 */
#include "corvale/project_index.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kit/temp_dir.h"

using namespace corvale;
using testkit::TempDir;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> relative(const std::vector<fs::path>& paths, const fs::path& base) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.lexically_relative(base).string());
    // Sorting keeps the comparison independent of walk order.
    std::sort(out.begin(), out.end());
    return out;
}

// "folder <- checkout", relative to `base`, sorted.
std::vector<std::string> relative(const std::vector<BuildFolder>& folders, const fs::path& base) {
    std::vector<std::string> out;
    for (const auto& f : folders) {
        out.push_back(f.url.lexically_relative(base).string() + " <- " + f.checkout.lexically_relative(base).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(ProjectIndex, FindsCheckoutsAndTheirBuildFolders) {
    TempDir dir;
    const fs::path root = dir / "Projects";
    // The root is itself a checkout.
    dir.folder("Projects/.git/objects/node_modules");
    dir.file("Projects/package.json");
    dir.folder("Projects/node_modules/dep/.git");           // never entered
    // node_modules counts only beside package.json, target only beside Cargo.toml, .build only
    // beside Package.swift; the four web folders count beside package.json.
    dir.folder("Projects/app/node_modules");                // no package.json beside it
    dir.file("Projects/rust/Cargo.toml");
    // The rust folder is no checkout, so its target pairs with the root.
    dir.folder("Projects/rust/target/debug");
    dir.folder("Projects/notrust/target/deep/.git");        // neither recorded nor entered
    dir.folder("Projects/ios/DerivedData");                 // no build folder on Linux
    dir.file("Projects/swift/Package.swift");
    dir.folder("Projects/swift/.build");
    dir.file("Projects/web/package.json");
    for (const char* name : {".next", ".nuxt", ".output", ".turbo"}) dir.folder(fs::path("Projects/web") / name);
    // A checkout nested in another.
    dir.folder("Projects/nested/.git");
    dir.file("Projects/nested/package.json");
    dir.folder("Projects/nested/node_modules");
    // Linked worktrees under the hidden folders that are entered.
    dir.file("Projects/.claude/worktrees/w1/.git", "gitdir: /x\n");
    dir.file("Projects/.claude/worktrees/w1/package.json");
    dir.folder("Projects/.claude/worktrees/w1/node_modules");
    dir.file("Projects/.worktrees/w2/.git", "gitdir: /y\n");
    dir.file("Projects/.worktrees/w2/Cargo.toml");
    dir.folder("Projects/.worktrees/w2/target");
    dir.folder("Projects/.codex/w3/.git");
    dir.folder("Projects/.hidden/h/.git");                  // other hidden folders are not entered
    dir.file("Projects/.hidden/h/package.json");
    dir.folder("Projects/.hidden/h/node_modules");
    // Links are never followed.
    dir.folder("elsewhere/.git");
    dir.file("elsewhere/package.json");
    dir.folder("elsewhere/node_modules");
    dir.link("Projects/linked", dir / "elsewhere");
    dir.link("Projects/rust/linked-target", dir / "elsewhere");

    const auto index = ProjectIndex::build({root});
    // Only checkouts with a .git folder are repos: the root, nested and .codex/w3. The .hidden
    // checkout and the linked elsewhere are absent.
    EXPECT_EQ(relative(index.repos, root), (std::vector<std::string>{".", ".codex/w3", "nested"}));
    EXPECT_EQ(relative(index.buildFolders, root),
              (std::vector<std::string>{
                  ".claude/worktrees/w1/node_modules <- .claude/worktrees/w1",
                  ".worktrees/w2/target <- .worktrees/w2",
                  "nested/node_modules <- nested",
                  "node_modules <- .",
                  "rust/target <- .",
                  "swift/.build <- .",
                  "web/.next <- .",
                  "web/.nuxt <- .",
                  "web/.output <- .",
                  "web/.turbo <- .",
              }));
}

TEST(ProjectIndex, BuildFoldersNeedACheckoutAbove) {
    TempDir dir;
    // The .git under node_modules is never seen, so no checkout lies above and nothing is
    // recorded.
    dir.file("root/free/package.json");
    dir.folder("root/free/node_modules/x/.git");
    dir.file("root/free/Cargo.toml");
    dir.folder("root/free/target");
    const auto index = ProjectIndex::build({dir / "root"});
    EXPECT_TRUE(index.repos.empty());
    EXPECT_TRUE(index.buildFolders.empty());
}

TEST(ProjectIndex, ListsEightLevelsBelowARoot) {
    TempDir dir;
    const fs::path eight = "root/1/2/3/4/5/6/7/8";
    dir.folder("root/.git");
    dir.file(eight / "package.json");
    dir.folder(eight / "node_modules");  // an entry of a depth-8 folder is recorded
    // The depth-9 folder's entries, its .git and node_modules, are never seen.
    dir.folder(eight / "9/.git");        // a depth-9 folder is never listed
    dir.file(eight / "9/package.json");
    dir.folder(eight / "9/node_modules");

    const auto index = ProjectIndex::build({dir / "root/"});  // a trailing slash changes nothing
    EXPECT_EQ(relative(index.repos, dir / "root"), std::vector<std::string>{"."});
    ASSERT_EQ(index.buildFolders.size(), 1u);
    EXPECT_EQ(index.buildFolders[0], (BuildFolder{dir / eight / "node_modules", dir / "root"}));
}

TEST(ProjectIndex, RootsAreWalkedAsGivenAndALinkedRootIsListed) {
    TempDir dir;
    dir.folder("real/p/.git");
    dir.file("real/p/package.json");
    dir.folder("real/p/node_modules");
    dir.link("linkedRoot", dir / "real");

    // Overlapping roots list real/p twice, the linked root's results keep the link's path, and a
    // missing root adds nothing.
    const auto index = ProjectIndex::build({dir / "real", dir / "real/p", dir / "linkedRoot", dir / "missing"});
    EXPECT_EQ(index.repos, (std::vector<fs::path>{dir / "real/p", dir / "real/p", dir / "linkedRoot/p"}));
    EXPECT_EQ(index.buildFolders.size(), 3u);
}

TEST(ProjectIndex, AStoppedWalkListsNothingMore) {
    TempDir dir;
    dir.folder("root/p/.git");
    std::stop_source source;
    // The stop is requested before build starts, so not even the first checkout is listed.
    source.request_stop();
    const auto index = ProjectIndex::build({dir / "root"}, source.get_token());
    EXPECT_TRUE(index.repos.empty());
}
