/*
 * Tests BuildFolderScanner from its small rules up to a whole scan. idleSince picks the newest
 * readable date and holds it against the idle-day setting. offer turns a project's folders, their
 * disk usage and that date into a candidate or nothing. summary names the folders and deletable
 * asks git which of them are ignored and hold nothing tracked. scan runs these on a ProjectIndex
 * built from real temporary repositories. The helpers fix the clock, set the idle days and restate
 * the git rule with one process per folder, so the batched calls can be checked against it.
 * FakeTools wrap the real git so its calls can be counted.
 */
#include "corvale/build_folder_scanner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "corvale/git.h"
#include "kit/fake_tools.h"
#include "kit/git_repo.h"
#include "kit/temp_dir.h"

using namespace corvale;
using testkit::FakeTools;
using testkit::GitRepo;
using testkit::TempDir;
namespace fs = std::filesystem;

namespace {

// Dates are plain seconds here, so `now - 14 * day` is exactly two weeks before the fixed clock.
constexpr double day = 86400;
// A fixed clock for the tests that call idleSince and offer directly, so their answers do not
// depend on when the test runs.
constexpr Date now = 1'700'000'000;

// Every scanner call takes this context: the home folder, the idle threshold in days, the in-use
// state and the clock. The default in-use state is built with `true`; a default-built InUse makes
// scan offer nothing (see the scan test).
ScanContext contextAt(Date when, int idleDays = 14, InUse inUse = InUse({}, true)) {
    ScanSettings settings("/home/ann");
    settings.buildIdleDays = idleDays;
    return ScanContext{"/home/ann", settings, std::move(inUse), when};
}

// What one git call per folder answers, as the rules state them.
std::vector<fs::path> deletableOneByOne(const std::vector<fs::path>& folders, const fs::path& checkout) {
    std::vector<fs::path> result;
    for (const auto& folder : folders) {
        // A folder that check-ignore does not report as ignored is skipped, and so is one for
        // which the git call fails.
        if (!Git::run(checkout, {"check-ignore", "-q", "--", folder.string()}, 60).ok()) continue;
        const auto tracked = Git::run(checkout, {"ls-files", "--", folder.string()}, 60);
        // Only a successful ls-files with empty output means the folder holds no tracked file, so
        // deleting it loses nothing committed.
        if (tracked.ok() && tracked.stdout.empty()) result.push_back(folder);
    }
    return result;
}

// ASSERT_TRUE in a void helper returns only from this helper, not from the calling test; the
// failing path is printed with it.
void allocate(const fs::path& file, std::int64_t bytes) { ASSERT_TRUE(testkit::allocate(file, bytes)) << file; }

// Used to age a build folder and git's HEAD files so the scan's newest date can be steered.
void setModified(const fs::path& path, double seconds) { ASSERT_TRUE(testkit::setTimes(path, seconds)) << path; }

}  // namespace

TEST(BuildFolderScanner, IdleDaysCountFromTheNewestDate) {
    struct Case {
        const char* name;
        std::vector<std::optional<Date>> dates;
        int setting;
        std::optional<Date> lastUse;
    };
    // The boundary is inclusive: exactly 14 days old passes and one second less does not. Undated
    // entries are skipped, and the newest remaining date decides. With a setting of 0, a date up
    // to 86399 seconds ahead still counts as day 0, while a full day ahead never passes.
    const Case cases[] = {
        {"exactly the setting", {now - 14 * day}, 14, now - 14 * day},
        {"a second short", {now - 14 * day + 1}, 14, std::nullopt},
        {"the newest date decides", {now - 30 * day, now - 1 * day, std::nullopt}, 14, std::nullopt},
        {"unreadable dates are left out", {std::nullopt, now - 20 * day}, 14, now - 20 * day},
        {"no date at all", {std::nullopt}, 14, std::nullopt},
        {"less than a day ahead is day 0", {now + day - 1}, 0, now + day - 1},
        {"a day ahead never passes", {now + day}, 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildFolderScanner::idleSince(c.dates, contextAt(now, c.setting)), c.lastUse) << c.name;
}

TEST(BuildFolderScanner, OffersOnlyMoreThanFiftyMillionBytes) {
    const std::pair<std::int64_t, bool> cases[] = {
        {0, false}, {50'000'000, false}, {50'000'001, true}, {4096 * 12'207, false}, {4096 * 12'208, true}};
    const std::vector<fs::path> folders{"/p/app/node_modules"};
    for (const auto& [bytes, offered] : cases) {
        // The last use lies 15 days back, past the default 14, so only the size decides each case.
        const auto candidate = BuildFolderScanner::offer("/p/app", folders, {bytes, bytes}, now - 15 * day, contextAt(now));
        EXPECT_EQ(candidate.has_value(), offered) << bytes;
    }
}

TEST(BuildFolderScanner, TheCandidate) {
    const std::vector<fs::path> folders{"/p/app/node_modules", "/p/app/web/node_modules", "/p/app/.build"};
    const auto candidate =
        BuildFolderScanner::offer("/p/app", folders, {60'000'000, 60'000'000}, now - 15 * day - 5, contextAt(now));
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->id(), "buildFolders:/p/app");
    EXPECT_EQ(candidate->category(), Category::buildFolders);
    EXPECT_EQ(candidate->title(), "app");
    // Names are counted and listed in text order: ".build" comes before "node_modules" because '.'
    // sorts before letters. The last use 15 days and 5 seconds back reads as 15 days, so partial
    // days are dropped.
    EXPECT_EQ(candidate->reason(),
              "1\u00D7 .build, 2\u00D7 node_modules. Comes back on the next install or build; unused for 15 days.");
    EXPECT_EQ(candidate->bytes(), 60'000'000);
    EXPECT_EQ(candidate->lastUsed(), now - 15 * day - 5);
    EXPECT_EQ(candidate->safety(), Safety::safe);
    EXPECT_EQ(candidate->action(), CleanupAction(CleanupAction::Delete{folders, fs::path("/p/app")}));
    EXPECT_EQ(candidate->location(), fs::path("/p/app"));
    EXPECT_FALSE(candidate->maker());

    // The two usage numbers differ here, and that difference is what adds the shared note to the
    // end of the reason.
    const auto shared =
        BuildFolderScanner::offer("/p/app", folders, {260'000'001, 60'000'000}, now - 15 * day, contextAt(now));
    EXPECT_TRUE(shared->reason().ends_with("unused for 15 days." + DiskUsage{260'000'001, 60'000'000}.sharedNote()));
    // This proves the note is not empty, so the ends_with check above really tests that the note
    // was appended.
    EXPECT_FALSE(DiskUsage({260'000'001, 60'000'000}).sharedNote().empty());
}

TEST(BuildFolderScanner, SummaryCountsNamesInTextOrder) {
    std::vector<fs::path> many;
    for (int i = 0; i < 10; ++i) many.push_back("/p/" + std::to_string(i) + "/node_modules");
    many.push_back("/p/a/target");
    many.push_back("/p/b/target");
    // The order is by name, not by count. Each entry is the count, "×" and the last path
    // component.
    EXPECT_EQ(BuildFolderScanner::summary(many), "10\u00D7 node_modules, 2\u00D7 target");
    EXPECT_EQ(BuildFolderScanner::summary({"/p/DerivedData"}), "1\u00D7 DerivedData");
}

TEST(BuildFolderScanner, DeletableFoldersAreIgnoredAndHoldNothingTracked) {
    TempDir dir;
    GitRepo repo(dir / "app");
    repo.commit("first", {{".gitignore", "node_modules/\n.build/\n"}, {"target/keep", "tracked"}});
    const fs::path root = repo.path();
    dir.file("app/node_modules/dep/index.js");
    dir.file("app/.build/out.o");
    dir.file("app/target/debug/app");                   // not ignored
    dir.file("app/web/node_modules/forced.js");         // ignored, but one file is force-added
    repo.git({"add", "-f", "web/node_modules/forced.js"});
    repo.git({"commit", "-q", "-m", "force"});

    // node_modules and .build are ignored and untracked, so they are kept. target is not ignored.
    // web/node_modules is ignored but holds a force-added tracked file. The answer keeps the order
    // of the input list.
    const std::vector<fs::path> folders{root / "node_modules", root / "target", root / "web/node_modules",
                                        root / ".build"};
    EXPECT_EQ(BuildFolderScanner::deletable(folders, root),
              (std::vector<fs::path>{root / "node_modules", root / ".build"}));
    // An empty list gives an empty answer.
    EXPECT_TRUE(BuildFolderScanner::deletable({}, root).empty());
}

TEST(BuildFolderScanner, BatchedAnswersEqualOneCallPerFolder) {
    TempDir dir;
    GitRepo repo(dir / "mono repo");
    repo.commit("first", {{".gitignore", "node_modules/\n"}});
    const fs::path root = repo.path();
    std::vector<fs::path> folders;
    // The names cover spaces, non-ASCII, quotes, backslashes, tabs, newlines, glob characters, a
    // leading dash and nesting. A batched call must pass each one to git literally and map git's
    // answers back to the right folder.
    for (const std::string name : {"plain", "with space", "caf\u00E9", "quote\"d", "back\\slash", "tab\there",
                                   "new\nline", "glob[1]", "glob1", "star*", "-dash", "deep/er/still"}) {
        const fs::path folder = root / "packages" / name / "node_modules";
        dir.file(folder.lexically_relative(dir.path()) / "index.js");
        folders.push_back(folder);
    }
    // Tracked content in a few of them, including one whose name git reads as a pattern.
    for (const std::string name : {"glob[1]", "quote\"d", "new\nline"}) {
        repo.git({"add", "-f", "packages/" + name + "/node_modules/index.js"});
    }
    repo.git({"commit", "-q", "-m", "force"});
    folders.push_back(root / "packages/plain/not-ignored");
    dir.folder("mono repo/packages/plain/not-ignored");
    folders.push_back(root / "packages/plain/node_modules");  // twice

    const auto expected = deletableOneByOne(folders, root);
    // The count check makes sure the comparison below is against a real non-empty answer.
    EXPECT_EQ(expected.size(), 9u);

    FakeTools tools;
    // The fake git passes every call on to the real one and records its arguments, so the number
    // of processes can be counted.
    tools.script("git", "exec /usr/bin/git \"$@\"");
    EXPECT_EQ(BuildFolderScanner::deletable(folders, root), expected);
    EXPECT_EQ(tools.calls("git").size(), 2u);  // one check-ignore, one ls-files

    // A folder git refuses to answer for makes the batch ask folder by folder, with the same result.
    auto withOutsider = folders;
    // A folder outside the repository, placed in the middle of the list, so the fallback must
    // still keep the order of the other folders.
    withOutsider.insert(withOutsider.begin() + 3, dir.folder("elsewhere/node_modules"));
    EXPECT_EQ(BuildFolderScanner::deletable(withOutsider, root), deletableOneByOne(withOutsider, root));
}

TEST(BuildFolderScanner, ScanOffersIdleCheckoutsThatAreNotInUse) {
    TempDir dir;
    GitRepo repo(dir / "shop");
    repo.commit("first", {{".gitignore", "node_modules/\n"}, {"package.json", "{}"}});
    allocate(repo.path() / "node_modules/big.bin", 60'000'000);
    GitRepo tiny(dir / "tiny");
    tiny.commit("first", {{".gitignore", "node_modules/\n"}, {"package.json", "{}"}});
    dir.file("tiny/node_modules/small.js", "x");

    dir.file("shop/Cargo.toml");
    // Cargo.toml makes target a build folder, which gives three entries below. Since it is not
    // ignored, its 30,000,000 bytes neither join the candidate nor count toward its size.
    allocate(repo.path() / "target/big.bin", 30'000'000);  // not ignored: neither offered nor counted

    const auto index = ProjectIndex::build({dir.path()});
    ASSERT_EQ(index.buildFolders.size(), 3u);
    // Twenty days after the files were written, the shop's folder is past the default 14-day
    // setting.
    const Date later = currentDate() + 20 * day;

    FakeTools tools;
    tools.script("git", "exec /usr/bin/git \"$@\"");
    auto result = BuildFolderScanner::scan(index.buildFolders, {}, contextAt(later));
    // Folders too small to offer even all together cost no git process.
    for (const auto& call : tools.calls("git")) EXPECT_NE(call.at(1), tiny.path().string());
    EXPECT_EQ(result.category, Category::buildFolders);
    ASSERT_EQ(result.candidates.size(), 1u);
    const Candidate& candidate = result.candidates[0];
    EXPECT_EQ(candidate.title(), "shop");
    EXPECT_TRUE(candidate.reason().starts_with("1\u00D7 node_modules. Comes back on the next install or build; unused for "));
    EXPECT_GE(candidate.bytes(), 60'000'000);
    // The bounds allow for file-system overhead on the single 60,000,000-byte file, while leaving
    // out target's 30,000,000.
    EXPECT_LT(candidate.bytes(), 61'000'000);
    EXPECT_EQ(candidate.action(),
              CleanupAction(CleanupAction::Delete{{repo.path() / "node_modules"}, repo.path()}));

    // Overlapping roots meet the same folders twice; they are offered and counted once.
    const auto twice = ProjectIndex::build({dir.path(), repo.path()});
    // Indexing both the parent and the shop gives the shop's two folders twice next to tiny's one.
    ASSERT_EQ(twice.buildFolders.size(), 5u);
    const auto once = BuildFolderScanner::scan(twice.buildFolders, {}, contextAt(later));
    ASSERT_EQ(once.candidates.size(), 1u);
    EXPECT_EQ(once.candidates[0], candidate);

    // Busy, untrusted in-use state, too recent, or inside a worktree that is offered: nothing.
    const InUse open({(repo.path() / "node_modules/big.bin").string()}, true);
    // An open file inside node_modules makes the project busy.
    EXPECT_TRUE(BuildFolderScanner::scan(index.buildFolders, {}, contextAt(later, 14, open)).candidates.empty());
    EXPECT_TRUE(BuildFolderScanner::scan(index.buildFolders, {}, contextAt(later, 14, InUse())).candidates.empty());
    // A 21-day setting against folders that are 20 days idle.
    EXPECT_TRUE(BuildFolderScanner::scan(index.buildFolders, {}, contextAt(later, 21)).candidates.empty());
    // Skipping the parent folder hides every project under it.
    EXPECT_TRUE(BuildFolderScanner::scan(index.buildFolders, {dir.path()}, contextAt(later)).candidates.empty());
    // Only folders strictly inside a skipped one are left out.
    EXPECT_EQ(BuildFolderScanner::scan(index.buildFolders, {repo.path() / "node_modules"}, contextAt(later))
                  .candidates.size(),
              1u);

    // A HEAD that moved a day ago keeps month-old build folders.
    setModified(repo.path() / "node_modules", later - 30 * day);
    setModified(repo.path() / ".git/HEAD", later - 1 * day);
    setModified(repo.path() / ".git/logs/HEAD", later - 1 * day);
    EXPECT_TRUE(BuildFolderScanner::scan(index.buildFolders, {}, contextAt(later)).candidates.empty());
}

TEST(BuildFolderScanner, NothingWithoutGit) {
    TempDir dir;
    GitRepo repo(dir / "app");
    repo.commit("first", {{".gitignore", "node_modules/\n"}});
    dir.folder("app/node_modules");
    // An empty folder as the only search path, so no git can be found. The usual path is set back
    // before the check so later tests find git again.
    Shell::overrideDiscoveredPath({(dir / "no-tools").string()});
    const auto result = BuildFolderScanner::deletable({repo.path() / "node_modules"}, repo.path());
    Shell::overrideDiscoveredPath({"/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"});
    EXPECT_TRUE(result.empty());
}

// No install or build brings back another repository's commits, nor shows what a walk couldn't
// read.
TEST(BuildFolderScanner, WhatNoInstallBringsBackKeepsTheFolders) {
    const std::vector<fs::path> folders{"/p/app/node_modules", "/p/app/target"};
    // The two numbers are equal, so no shared note is added, and partial marks a walk that could
    // not read everything.
    DiskUsage usage(60'000'000, 60'000'000);
    usage.partial = true;
    const auto unread =
        BuildFolderScanner::offer("/p/app", folders, usage, now - 15 * day, contextAt(now));
    ASSERT_TRUE(unread);
    // Unread parts lower the safety to review and replace the "comes back" sentence with the note
    // about unread parts.
    EXPECT_EQ(unread->safety(), Safety::review);
    EXPECT_EQ(
        unread->reason(),
        "1\u00D7 node_modules, 1\u00D7 target. Part of it couldn't be read; unused for 15 days.");

    usage.repositories = {"node_modules/a", "node_modules/b", "target/c"};
    const auto held =
        BuildFolderScanner::offer("/p/app", folders, usage, now - 15 * day, contextAt(now));
    ASSERT_TRUE(held);
    // A nested repository blocks the candidate and removes its action. The reason lists two names
    // and counts the rest ("and 1 more").
    EXPECT_EQ(held->safety(), Safety::blocked);
    EXPECT_FALSE(held->action());
    EXPECT_EQ(held->reason(), "Holds a git repository: node_modules/a, node_modules/b and 1 more.");

    // A package patched in place, with a commit of its own, as the scan finds it.
    TempDir dir;
    GitRepo repo(dir / "shop");
    repo.commit("first", {{".gitignore", "node_modules/\n"}, {"package.json", "{}"}});
    allocate(repo.path() / "node_modules/big.bin", 60'000'000);
    // A repository with its own commit inside node_modules is what the scan has to detect as a
    // nested repository.
    GitRepo(repo.path() / "node_modules/mypatch").commit("my fix", {{"index.js", "patched"}});
    const auto index = ProjectIndex::build({dir.path()});
    const auto result =
        BuildFolderScanner::scan(index.buildFolders, {}, contextAt(currentDate() + 20 * day));
    ASSERT_EQ(result.candidates.size(), 1u);
    EXPECT_EQ(result.candidates[0].safety(), Safety::blocked);
    EXPECT_EQ(result.candidates[0].reason(), "Holds a git repository: node_modules/mypatch.");
}

// Xcode's name means nothing on Linux: a project's "DerivedData" holds what its owner put there.
TEST(BuildFolderScanner, ADerivedDataFolderIsNoBuildFolder) {
    TempDir dir;
    GitRepo repo(dir / "features");
    repo.commit("first", {{".gitignore", "/DerivedData/\n"}});
    // 70,000,000 bytes, ignored by git and named DerivedData, still produce no build folder; the
    // repository itself is indexed.
    allocate(repo.path() / "DerivedData/features.npy", 70'000'000);
    const auto index = ProjectIndex::build({dir.path()});
    EXPECT_EQ(index.repos, std::vector<fs::path>{repo.path()});
    EXPECT_TRUE(index.buildFolders.empty());
}
