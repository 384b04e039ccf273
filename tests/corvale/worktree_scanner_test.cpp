// The worktree scanner against real repositories.
#include "corvale/worktree_scanner.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>

#include "corvale/git.h"
#include "kit/fake_tools.h"
#include "kit/git_repo.h"
#include "kit/temp_dir.h"
#include "loop_volume.h"
#include "private_mounts.h"
#include "unprivileged.h"

using namespace corvale;
using testkit::FakeTools;
using testkit::GitRepo;
using testkit::TempDir;
namespace fs = std::filesystem;

namespace corvale {
// Verdicts show as their reason in failures.
void PrintTo(const Verdict& verdict, std::ostream* out) {
    *out << caseName(verdict.safety) << ": " << verdict.reason;
}
}  // namespace corvale

namespace {

// Seconds in a day, for moving the scan's date ahead.
constexpr double day = 86400;

// Builds a context homed in the temp folder; with known false, the in-use check is unknown, which
// blocks the worktree as running.
ScanContext contextIn(const TempDir& dir, double daysAhead, bool known = true) {
    ScanSettings settings(dir.path());
    // The scan date lies daysAhead days after now, so a worktree just made looks idle that long:
    // the default of 10 passes the 3-day threshold.
    return ScanContext{dir.path(), settings, InUse({}, known), currentDate() + daysAhead * day};
}

// A repository on main with an ignore file, and a fixture to add worktrees beside it.
struct Fixture {
    TempDir dir;
    // The main repository sits in dir/repo; worktrees go beside it under dir/wt.
    GitRepo repo{dir / "repo"};
    // The default ignores node_modules/, *.log, .env*, notes/ and .claude/; build/ holds the
    // tracked keep.txt, so a file put in build/ shows as itself, not as one ignored folder.
    explicit Fixture(const std::string& ignore = "node_modules/\n*.log\n.env*\nnotes/\n.claude/\n") {
        repo.commit("first", {{".gitignore", ignore}, {"build/keep.txt", "tracked"}});
    }
    fs::path worktree(const std::string& name, const std::string& branch) const {
        // Each worktree lives at dir/wt/name, checked out on branch.
        const fs::path where = dir / "wt" / name;
        repo.addWorktree(where, branch);
        return where;
    }
    Verdict judge(const fs::path& where, double daysAhead = 10, const IgnoredLook::Bound& bound = {}) const {
        // Lists afresh on every call, so files, locks or commits added since the last judgement
        // are seen.
        const auto entries = WorktreeScanner::list(repo.path());
        const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.path == where; });
        // EXPECT instead of ASSERT lets the helper go on and return an empty Verdict, which then
        // fails the caller's comparison too.
        EXPECT_NE(it, entries.end()) << where;
        if (it == entries.end()) return {};
        // Judged against the repository's default branch, 10 days ahead unless told otherwise,
        // with the given bound on looks inside ignored folders.
        return WorktreeScanner::evaluate(*it, Git::defaultBranch(repo.path()), contextIn(dir, daysAhead), bound);
    }
};

void write(const fs::path& file, const std::string& text = "x") {
    // Parents first, because fopen doesn't create folders.
    fs::create_directories(file.parent_path());
    std::FILE* f = std::fopen(file.c_str(), "w");
    // ASSERT in a void helper returns from the helper only; the test goes on.
    ASSERT_NE(f, nullptr) << file;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

}  // namespace

TEST(WorktreeScanner, AMergedCleanWorktreeIsSafeUnlessItHoldsFilesGitDoesNotKeep) {
    Fixture f;
    const auto where = f.worktree("done", "done");
    write(where / "node_modules/left-pad/index.js");
    write(where / "debug.log");
    // node_modules/ and a .log file are both ignored and harmless.
    EXPECT_EQ(f.judge(where), (Verdict{Safety::safe, "Clean and already in main. Last active 10 days ago."}));

    // build/.env is matched by .env*, and since build/ is tracked, git lists it as a file of its
    // own.
    write(where / "build/.env", "TOKEN=1");  // listed alone, inside a harmless folder
    EXPECT_EQ(f.judge(where), (Verdict{Safety::blocked, "Holds files that aren't in git: build/.env."}));
    // Each private file is removed so the next check sees only its own.
    fs::remove(where / "build/.env");

    write(where / ".env.local", "TOKEN=1");
    EXPECT_EQ(f.judge(where), (Verdict{Safety::blocked, "Holds files that aren't in git: .env.local."}));
    fs::remove(where / ".env.local");

    write(where / "notes/todo.txt");
    EXPECT_EQ(f.judge(where), (Verdict{Safety::review, "Also deletes notes/, which isn't in git."}));
}

// Git reports an ignored folder as one path, never the files inside it: what lies inside a folder
// taken as harmless is looked at, within a bound.
TEST(WorktreeScanner, LooksInsideHarmlessIgnoredFolders) {
    using namespace std::chrono_literals;
    // Every folder here is looked into; .env* still matches private files wherever git lists them.
    Fixture f("dist/\nbuild/\n.cache/\nnode_modules/\n.env*\nvendor/\n__pycache__/\n");
    // A private file outside every worktree, reachable only through the link made at the end.
    write(f.dir / "elsewhere/.env", "TOKEN=1");
    const Verdict safe{Safety::safe, "Clean and already in main. Last active 10 days ago."};
    const Verdict reviewDist{Safety::review, "Also deletes dist/, which isn't in git."};
    const auto holds = [](const std::string& paths) {
        return Verdict{Safety::blocked, "Holds files that aren't in git: " + paths + "."};
    };
    // Cases with the default bound all finish; node_modules/pkg/.env.example and
    // dist/node_modules/pkg/.env stay safe, as does bytecode named like a secret.
    const struct {
        std::string name;
        std::vector<std::string> files;
        // {2, 2s} allows two entries: two files fit exactly, a third leaves the look unfinished,
        // so dist/ goes to review unless what was found already blocks; {20'000, 0s} gives no time
        // at all.
        IgnoredLook::Bound bound;
        Verdict verdict;
        std::vector<std::string> repos = {};  // repositories with a commit of their own
    } cases[] = {
        {"keys copied into dist", {"dist/bundle.js", "dist/.env.production"}, {}, holds("dist/.env.production")},
        {"deep in an ignored build folder", {"build/sub/deeper/credentials.json"}, {},
         holds("build/sub/deeper/credentials.json")},
        {"a cache folder", {".cache/tool/index", ".cache/tool/id_ed25519"}, {}, holds(".cache/tool/id_ed25519")},
        {"a package's own example", {"node_modules/pkg/.env.example"}, {}, safe},
        {"package output inside dist", {"dist/node_modules/pkg/.env", "dist/target/secret.txt"}, {}, safe},
        {"nothing private", {"dist/a.js", "dist/b.js"}, {}, safe},
        {"exactly the entries allowed", {"dist/a.js", "dist/b.js"}, {2, 2s}, safe},
        {"past the entries allowed", {"dist/a.js", "dist/b.js", "dist/c.js"}, {2, 2s}, reviewDist},
        {"past the entries allowed, with a key", {"dist/a.js", "dist/b.js", "dist/c.pem"}, {2, 2s},
         holds("dist/c.pem")},
        {"out of time", {"dist/a.js"}, {20'000, 0s}, reviewDist},
        {"another repository in vendor", {"vendor/x/src/lib.c"}, {},
         {Safety::blocked, "Holds another git repository: vendor/x."}, {"vendor/x"}},
        {"an environment file by another name", {"build/prod.env"}, {}, holds("build/prod.env")},
        {"npm's login", {"build/.npmrc"}, {}, holds("build/.npmrc")},
        {"a key store", {"build/x.keystore"}, {}, holds("build/x.keystore")},
        {"infrastructure state", {"build/terraform.tfstate"}, {}, holds("build/terraform.tfstate")},
        {"bytecode of modules named like secrets",
         {"__pycache__/credentials.cpython-311.pyc", "__pycache__/id_utils.cpython-311.pyc"}, {}, safe},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own worktree and branch, case1, case2 and so on, so no files carry
        // over.
        const std::string name = "case" + std::to_string(++n);
        const auto where = f.worktree(name, name);
        for (const auto& file : c.files) write(where / file);
        // A commit makes each planted folder a repository of its own.
        for (const auto& repo : c.repos) GitRepo(where / repo).commit("local fix", {{"fix.c", "x"}});
        // The bound limits only the look inside ignored folders.
        EXPECT_EQ(f.judge(where, 10, c.bound), c.verdict) << c.name;
    }

    // A link is never followed: what it leads to stays where it is.
    const auto linked = f.worktree("linked", "linked");
    // dist/ is an ignored folder for the link to sit in.
    fs::create_directories(linked / "dist");
    // dist/config leads to elsewhere, which holds a .env; the safe verdict shows the link was not
    // followed.
    fs::create_directory_symlink(f.dir / "elsewhere", linked / "dist/config");
    EXPECT_EQ(f.judge(linked), safe);
}

// Git deletes what lies on a disk mounted inside a worktree before it fails at the mount point; a
// bind mount keeps the device number, so only the mount table tells.
TEST(WorktreeScanner, AMountInsideBlocksIt) {
    // privateMounts returns a reason when mounts can't be made private here.
    if (const auto reason = testkit::privateMounts()) GTEST_SKIP() << *reason;
    Fixture f("dist/\nbuild/\n");
    const auto where = f.worktree("mounted", "mounted");
    write(f.dir / "data/precious.txt");
    // A bind mount of data, which holds precious.txt, at build/data inside the worktree.
    const testkit::Mount mount((f.dir / "data").c_str(), where / "build/data", nullptr, MS_BIND);
    if (!mount.mounted) GTEST_SKIP() << "can't mount here: " << std::strerror(errno);
    EXPECT_EQ(f.judge(where), (Verdict{Safety::blocked, "Another disk is mounted inside it: build/data."}));
    // mountsIn gives mount points relative to the folder asked about.
    EXPECT_EQ(WorktreeScanner::mountsIn(where), std::vector<std::string>{"build/data"});
    // Asked about the mount point itself, the relative path is empty, which the rules read as a
    // mount on the worktree.
    EXPECT_EQ(WorktreeScanner::mountsIn(where / "build/data"), std::vector<std::string>{""});
}

// Git lists a folder it can't open as empty and only warns; the look can't open it either. Root
// reads everything, so this runs as a normal user.
TEST(WorktreeScanner, WhatCannotBeReadIsReviewed) {
    // Only build/ is ignored, so git itself must try to read dist/sub; its notes.txt is the only
    // file in dist/.
    Fixture f("build/\n");
    const auto where = f.worktree("shut", "shut");
    write(where / "dist/sub/notes.txt", "notes");
    write(where / "build/a.js");
    write(where / "build/sub/notes.txt", "notes");
    // A home folder inside the temp folder, so the child gets it with the rest.
    const fs::path home = f.dir.folder("home");
    const auto child = testkit::runUnprivileged(
        [&] {
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
            // A process that reads closed folders anyway can't show what this test needs: the mode
            // is restored so the temp folder can be removed, and the special code becomes a skip.
            if (!testkit::closeFolder(where / "dist/sub")) {
                ::chmod((where / "dist/sub").c_str(), 0755);
                return testkit::readsClosedFolders;
            }
            // Git warns it can't open dist/sub and sees nothing untracked, so the verdict is
            // review, not the dirty block notes.txt would bring.
            const Verdict verdict = f.judge(where);
            // Looked at while build/sub is still open, the look finishes.
            const auto found = IgnoredLook::look(where, {"build/"});
            testkit::closeFolder(where / "build/sub");
            // Once build/sub is closed, the look records it as unreadable and doesn't finish.
            const auto shut = IgnoredLook::look(where, {"build/"});
            ::chmod((where / "dist/sub").c_str(), 0755);
            ::chmod((where / "build/sub").c_str(), 0755);
            const std::vector<std::string> unreadable{"build/sub"};
            // The child reports through its exit code alone, so all four conditions fold into one.
            const bool right = verdict == Verdict{Safety::review, "Couldn't look inside dist/sub."} &&
                               found.at("build/").finished && shut.at("build/").unreadable == unreadable &&
                               !shut.at("build/").finished;
            // The verdict goes to the error stream for diagnosis, since the parent sees only 0 or
            // 1.
            if (!right) std::cerr << caseName(verdict.safety) << ": " << verdict.reason << "\n";
            return right ? 0 : 1;
        },
        {f.dir.path()});
    // No code means no unprivileged child could be made here; why says which.
    if (!child.code) GTEST_SKIP() << child.why;
    EXPECT_EQ(*child.code, 0);
}

// Git passes over a folder whose listing fails partway (a damaged disk: EIO, or "Bad message" from
// ext4) as if it were empty, and never looks inside; the size walk reads it, for the scan and again
// for the cleaner.
TEST(WorktreeScanner, AFolderThatFailsToListIsReviewed) {
    // An ext4 volume gives a real folder whose listing can be made to fail.
    testkit::LoopVolume volume("ext4");
    if (!volume.mounted) GTEST_SKIP() << volume.why;
    GitRepo repo(volume.root / "Projects/app");
    repo.commit("first", {{".gitignore", "node_modules/\n"}});
    const fs::path where = volume.root / "Projects/wt-flaky";
    repo.addWorktree(where, "flaky");
    // A repository with its own commit deep in ignored node_modules, which git doesn't list.
    GitRepo(where / "node_modules/flaky/mine").commit("found nowhere else", {{"fix.c", "x"}});
    ScanSettings settings(volume.root);
    // Ten days ahead, so idleness doesn't decide the verdict.
    const ScanContext context{volume.root, settings, InUse({}, true), currentDate() + 10 * day};
    const auto judge = [&] {
        // The one linked worktree is the first entry.
        return WorktreeScanner::evaluate(WorktreeScanner::list(repo.path()).at(0), "main", context);
    };
    // Before the damage, the look finds the nested repository.
    ASSERT_EQ(judge(),
              (Verdict{Safety::blocked, "Holds another git repository: node_modules/flaky/mine."}));

    // damageFolder returns a reason when it can't damage the folder here.
    if (const auto failed = volume.damageFolder(where / "node_modules/flaky"))
        GTEST_SKIP() << *failed;
    std::error_code listed;
    fs::directory_iterator(where / "node_modules/flaky", listed);
    // Confirms the listing really fails with EBADMSG before judging.
    ASSERT_EQ(listed, std::errc::bad_message);
    const Verdict unread{Safety::review, "Couldn't look inside node_modules/flaky."};
    // Git passes over the folder as empty, so only the unread folder is reported, for review.
    EXPECT_EQ(judge(), unread);
    // The full scan must reach the same review with the same reason.
    const auto result = WorktreeScanner::scan({repo.path()}, context);
    ASSERT_EQ(result.candidates.size(), 1u);
    EXPECT_EQ(result.candidates[0].safety(), Safety::review);
    EXPECT_EQ(result.candidates[0].reason(), unread.reason);
}

TEST(WorktreeScanner, WorkGitWouldLoseIsBlockedOrReviewed) {
    Fixture f;
    const auto dirty = f.worktree("dirty", "dirty");
    write(dirty / "new.txt");
    // Untracked new.txt counts as uncommitted work.
    EXPECT_EQ(f.judge(dirty), (Verdict{Safety::blocked, "Has uncommitted work."}));

    const auto ahead = f.worktree("ahead", "feat/ahead");
    // A commit on feat/ahead that main lacks.
    GitRepo(ahead).commit("more", {{"more.txt", "x"}});
    EXPECT_EQ(f.judge(ahead),
              (Verdict{Safety::review, "Branch feat/ahead isn't in main yet. The branch itself stays."}));

    const fs::path detached = f.dir / "wt/detached";
    // A detached worktree at main's commit.
    f.repo.git({"worktree", "add", "-q", "--detach", detached.string()});
    // Detached on a commit main holds counts as merged.
    EXPECT_EQ(f.judge(detached), (Verdict{Safety::safe, "Clean and already in main. Last active 10 days ago."}));
    GitRepo(detached).commit("lost", {{"lost.txt", "x"}});
    // The new commit lies on no branch.
    EXPECT_EQ(f.judge(detached), (Verdict{Safety::blocked, "Has commits without a branch."}));

    // Locked after it was judged for review; with new.txt added as well, the lock wins.
    f.repo.git({"worktree", "lock", "--reason", "agent at work", ahead.string()});
    write(ahead / "new.txt");
    EXPECT_EQ(f.judge(ahead), (Verdict{Safety::blocked, "Locked in git."}));
}

// Git's status leaves out edits to files it was told not to look at; removing the worktree loses
// them.
TEST(WorktreeScanner, EditsGitWasToldNotToLookAtBlockIt) {
    Fixture f;
    const Verdict safe{Safety::safe, "Clean and already in main. Last active 10 days ago."};
    const auto where = f.worktree("hidden", "hidden");
    const GitRepo inside(where);
    inside.git({"update-index", "--skip-worktree", "build/keep.txt"});
    // Both flags make git's status pass over edits to these tracked files.
    inside.git({"update-index", "--assume-unchanged", ".gitignore"});
    // The flags alone change nothing while the files match the index.
    EXPECT_EQ(f.judge(where), safe) << "flagged, but as the index has them";
    write(where / "build/keep.txt", "edited");
    // The edit to keep.txt is invisible to status but still found.
    EXPECT_EQ(f.judge(where),
              (Verdict{Safety::blocked, "Has changes git doesn't show: build/keep.txt."}));
    write(where / ".gitignore", "node_modules/\n");
    EXPECT_EQ(
        f.judge(where),
        (Verdict{Safety::blocked, "Has changes git doesn't show: .gitignore, build/keep.txt."}));
    fs::remove(where / "build/keep.txt");
    // A folder where the file was still counts as a change.
    fs::create_directory(where / "build/keep.txt");  // another kind of item in its place
    EXPECT_EQ(f.judge(where).reason, "Has changes git doesn't show: .gitignore, build/keep.txt.");

    // A sparse checkout's absent files are no change.
    const auto sparse = f.worktree("sparse", "sparse");
    // A non-cone sparse checkout of just /.gitignore leaves build/keep.txt out of the folder.
    GitRepo(sparse).git({"sparse-checkout", "set", "--no-cone", "/.gitignore"});
    ASSERT_FALSE(fs::exists(sparse / "build/keep.txt"));
    // A file the sparse checkout leaves out is no hidden change.
    EXPECT_EQ(f.judge(sparse), safe);
}

// Commits that only the worktree's own HEAD log or its own refs reach go at the next gc once it is
// removed; commits a branch's log still keeps (an amended one) do not.
TEST(WorktreeScanner, CommitsOnlyTheWorktreeReachesBlockIt) {
    Fixture f;
    const Verdict noBranch{Safety::blocked, "Has commits without a branch."};
    const auto left = f.worktree("left", "left");
    const GitRepo inLeft(left);
    inLeft.git({"checkout", "-q", "--detach"});
    inLeft.commit("left behind", {{"lost.txt", "x"}});
    // Back on the branch, the commit made detached is left behind; only HEAD's log reaches it.
    inLeft.git({"checkout", "-q", "left"});
    EXPECT_EQ(f.judge(left), noBranch);

    const auto kept = f.worktree("kept", "kept");
    const GitRepo inKept(kept);
    inKept.git({"checkout", "-q", "--detach"});
    inKept.commit("kept aside", {{"aside.txt", "x"}});
    // A ref under refs/worktree/ belongs to this worktree alone.
    inKept.git({"update-ref", "refs/worktree/aside", "HEAD"});
    inKept.git({"checkout", "-q", "kept"});
    // Expiring HEAD's log leaves the worktree's own ref as the only way to the commit.
    inKept.git({"reflog", "expire", "--expire=now", "HEAD"});
    EXPECT_EQ(f.judge(kept), noBranch) << "a ref of the worktree's own";

    const auto amended = f.worktree("amended", "amended");
    const GitRepo inAmended(amended);
    inAmended.commit("draft", {{"feature.txt", "1"}});
    // The amend leaves "draft" reachable only through logs, the branch's among them.
    inAmended.git({"commit", "-q", "--amend", "-m", "final"});
    // Fast-forwarding main to the amended branch makes it count as merged.
    f.repo.git({"merge", "-q", "--ff-only", "amended"});
    EXPECT_EQ(f.judge(amended),
              (Verdict{Safety::safe, "Clean and already in main. Last active 10 days ago."}));
}

// Git refuses to remove a worktree with a submodule checked out, whatever its state.
TEST(WorktreeScanner, ACheckedOutSubmoduleBlocksIt) {
    Fixture f;
    GitRepo lib(f.dir / "lib");
    lib.commit("lib", {{"lib.c", "int a;"}});
    // Git's default refuses local file paths as submodule sources; the -c allows it for this call.
    f.repo.git(
        {"-c", "protocol.file.allow=always", "submodule", "add", "-q", lib.path().string(), "lib"});
    f.repo.git({"commit", "-q", "-m", "lib"});
    const auto where = f.worktree("sub", "sub");
    // A new worktree doesn't check out the submodule, so removing the worktree loses nothing of
    // it.
    EXPECT_EQ(f.judge(where).safety, Safety::safe) << "not checked out: git removes it";
    // Checking the submodule out is what makes git refuse removal.
    GitRepo(where).git({"-c", "protocol.file.allow=always", "submodule", "update", "-q", "--init"});
    EXPECT_EQ(f.judge(where),
              (Verdict{Safety::blocked, "Holds a submodule, which git won't remove with it."}));
}

// Removing a worktree deletes whatever lies below it, also another worktree or repository in a
// folder git ignores, build output included.
TEST(WorktreeScanner, AnotherRepositoryAnywhereInsideBlocksIt) {
    using namespace std::chrono_literals;
    Fixture f;
    const auto outer = f.worktree("outer", "outer");
    const fs::path inner = outer / ".claude/worktrees/x";
    // A second linked worktree inside the first, in its ignored .claude/ folder.
    f.repo.addWorktree(inner, "x");
    write(inner / "work.txt", "only here");
    const Verdict holdsInner{Safety::blocked, "Holds another git repository: .claude/worktrees/x."};
    EXPECT_EQ(f.judge(outer), holdsInner);
    // A zero bound stops the look at once, yet git's worktree list still names the inner one.
    EXPECT_EQ(f.judge(outer, 10, {0, 0s}), holdsInner) << "git lists it, looked into or not";
    // The inner worktree holds work.txt untracked.
    EXPECT_EQ(f.judge(inner), (Verdict{Safety::blocked, "Has uncommitted work."}));

    for (const std::string folder : {"notes/experiment", "node_modules/mypatch"}) {
        // The worktree and its branch take the first folder's name, "notes" or "node_modules".
        const auto where =
            f.worktree(folder.substr(0, folder.find('/')), folder.substr(0, folder.find('/')));
        // A repository with its own commit inside an ignored folder, which git doesn't list as a
        // worktree.
        GitRepo(where / folder).commit("unpushed", {{"patch.c", "x"}});
        EXPECT_EQ(f.judge(where),
                  (Verdict{Safety::blocked, "Holds another git repository: " + folder + "."}));
        // Only the look finds it: with a zero bound it stays unfound, and the unfinished look
        // gives review.
        EXPECT_EQ(f.judge(where, 10, {0, 0s}).safety, Safety::review)
            << "a look that couldn't finish";
    }
}

// The path rules that guard every removal guard what git deletes too.
TEST(WorktreeScanner, WorktreesWhereNothingIsCleanedAreBlocked) {
    Fixture f;
    // A worktree under a folder named Documents, which the path rules protect.
    const auto documents = f.dir / "Documents/wt-docs";
    f.repo.addWorktree(documents, "docs");
    // The untracked file would block as uncommitted work, but the path rules are reported first.
    write(documents / "build/thesis-notes.txt");
    EXPECT_EQ(f.judge(documents), (Verdict{Safety::blocked, "Documents is protected."}));

    const auto where = f.worktree("elsewhere", "elsewhere");
    const auto entries = WorktreeScanner::list(f.repo.path());
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const auto& e) { return e.path == where; });
    ASSERT_NE(entry, entries.end());
    ScanContext context = contextIn(f.dir, 10);
    // Home moves to a folder that doesn't hold the worktree, so the path rules refuse it by its
    // full path.
    context.home = f.dir.folder("home");
    EXPECT_EQ(WorktreeScanner::evaluate(*entry, "main", context),
              (Verdict{Safety::blocked, where.string() + " is outside your home folder."}));
}

TEST(WorktreeScanner, RecentOrBusyWorktreesAreBlocked) {
    Fixture f;
    const auto where = f.worktree("recent", "recent");
    // 2.99 days falls inside the 3-day window, 3.01 past it.
    EXPECT_EQ(f.judge(where, 2.99), (Verdict{Safety::blocked, "Used in the last 3 days."}));
    EXPECT_EQ(f.judge(where, 3.01).safety, Safety::safe);

    // at(0) is "recent", the only linked worktree.
    const auto entry = WorktreeScanner::list(f.repo.path()).at(0);
    // An unknown in-use state blocks as if something were running.
    EXPECT_EQ(WorktreeScanner::evaluate(entry, "main", contextIn(f.dir, 10, false)),
              (Verdict{Safety::blocked, "Something is running in this folder."}));

    ScanContext busy = contextIn(f.dir, 10);
    // A busy path anywhere below the worktree blocks it.
    busy.inUse = InUse({(where / "server.log").string()}, true);
    EXPECT_EQ(WorktreeScanner::evaluate(entry, "main", busy).reason, "Something is running in this folder.");

    // An empty folder never checked out, so git can't read its status.
    WorktreeScanner::Entry notACheckout{f.repo.path(), f.dir.folder("wt/plain"), "x", false};
    EXPECT_EQ(WorktreeScanner::evaluate(notACheckout, "main", contextIn(f.dir, 10)),
              (Verdict{Safety::blocked, "Git couldn't read the status."}));
}

TEST(WorktreeScanner, ListsExistingLinkedWorktreesOnly) {
    Fixture f;
    // A repository with only its main worktree lists nothing.
    EXPECT_TRUE(WorktreeScanner::list(f.repo.path()).empty());
    const auto kept = f.worktree("kept", "kept");
    const auto gone = f.worktree("gone", "gone");
    f.repo.git({"worktree", "lock", gone.string()});
    // Locked and deleted: git still keeps its record, but list drops it.
    fs::remove_all(gone);
    const auto entries = WorktreeScanner::list(f.repo.path());
    // Only kept remains, unlocked, on branch kept.
    EXPECT_EQ(entries, (std::vector<WorktreeScanner::Entry>{{f.repo.path(), kept, "kept", false}}));
    // A folder that isn't there lists nothing.
    EXPECT_TRUE(WorktreeScanner::list(f.dir / "missing").empty());
}

TEST(WorktreeScanner, ScanMakesOneCandidatePerWorktree) {
    Fixture f;
    GitRepo lonely(f.dir / "lonely");
    lonely.commit("first");
    // An agent's worktree inside the repository, under ignored .claude/.
    const fs::path agent = f.repo.path() / ".claude/worktrees/quiet-fox";
    f.repo.addWorktree(agent, "quiet-fox");
    // 10000 bytes of dependency for the size to reflect.
    write(agent / "node_modules/dep/index.js", std::string(10000, 'x'));
    const auto plain = f.worktree("plain", "feat/plain");
    // feat/plain gains a commit main lacks.
    GitRepo(plain).commit("more");

    FakeTools tools;
    // A git that runs the real one while recording each call.
    tools.script("git", "exec /usr/bin/git \"$@\"");
    // lonely comes first among the roots but has no linked worktrees.
    const auto result = WorktreeScanner::scan({lonely.path(), f.repo.path()}, contextIn(f.dir, 10));
    ASSERT_EQ(result.candidates.size(), 2u);
    EXPECT_EQ(result.category, Category::worktrees);
    EXPECT_FALSE(result.note);

    const Candidate& first = result.candidates[0];
    // The id joins "worktrees:" and the worktree path.
    EXPECT_EQ(first.id(), "worktrees:" + agent.string());
    EXPECT_EQ(first.title(), "quiet-fox");
    // The maker found from the .claude/worktrees path prefixes the verdict's reason.
    EXPECT_EQ(first.reason(), "Made by Claude Code. Clean and already in main. Last active 10 days ago.");
    EXPECT_EQ(first.maker(), "Claude Code");
    EXPECT_EQ(first.safety(), Safety::safe);
    // The action removes the worktree by repository, path and branch.
    EXPECT_EQ(first.action(),
              CleanupAction(CleanupAction::RemoveWorktree{f.repo.path(), agent, "quiet-fox"}));
    EXPECT_EQ(first.location(), agent);
    EXPECT_EQ(first.lastUsed(), Git::lastActivity(agent));
    EXPECT_GE(first.bytes(), 12288);

    const Candidate& second = result.candidates[1];
    EXPECT_EQ(second.reason(), "Branch feat/plain isn't in main yet. The branch itself stays.");
    EXPECT_EQ(second.safety(), Safety::review);
    // A worktree outside any agent folder has no maker.
    EXPECT_FALSE(second.maker());

    // A repository without linked worktrees costs no git process.
    for (const auto& call : tools.calls("git")) EXPECT_NE(call.at(1), lonely.path().string());
}

TEST(WorktreeScanner, ABlockedWorktreeHasNoAction) {
    Fixture f;
    const auto where = f.worktree("busy", "busy");
    write(where / "new.txt");
    // Untracked new.txt blocks it.
    const auto result = WorktreeScanner::scan({f.repo.path()}, contextIn(f.dir, 10));
    ASSERT_EQ(result.candidates.size(), 1u);
    EXPECT_EQ(result.candidates[0].safety(), Safety::blocked);
    // A blocked candidate carries no action.
    EXPECT_FALSE(result.candidates[0].action());
    // No roots, no candidates.
    EXPECT_TRUE(WorktreeScanner::scan({}, contextIn(f.dir, 10)).candidates.empty());
}

// The worktrees git would list, read from the git folder: also one whose folder is gone; none when a
// record cannot be read.
TEST(WorktreeScanner, LinkedFoldersComeFromTheGitFolder) {
    Fixture f;
    GitRepo lonely(f.dir / "lonely");
    lonely.commit("first");
    // Neither repository has linked worktrees: an engaged empty list, unlike a failure.
    EXPECT_EQ(WorktreeScanner::linkedFolders({f.repo.path(), lonely.path()}), std::vector<fs::path>{});
    const auto kept = f.worktree("kept", "kept");
    const auto gone = f.worktree("gone", "gone");
    // Its folder is gone, but its record in the git folder stays.
    fs::remove_all(gone);
    // A relative gitdir is resolved from the record's folder: repo/.git/worktrees/rel up four
    // levels is dir, giving dir/wt/rel.
    write(f.repo.path() / ".git/worktrees/rel/gitdir", "../../../../wt/rel/.git\n");
    auto folders = WorktreeScanner::linkedFolders({lonely.path(), f.repo.path()});
    ASSERT_TRUE(folders);
    // The order isn't fixed, so sort before comparing.
    std::sort(folders->begin(), folders->end());
    EXPECT_EQ(*folders, (std::vector<fs::path>{gone, kept, f.dir / "wt/rel"}));

    // A record folder with no gitdir file in it.
    fs::create_directories(f.repo.path() / ".git/worktrees/broken");
    // One unreadable record empties the whole answer to nullopt, not a partial list.
    EXPECT_FALSE(WorktreeScanner::linkedFolders({f.repo.path()}));
    // A repository that isn't there also gives no answer.
    EXPECT_FALSE(WorktreeScanner::linkedFolders({f.dir / "missing"}));
}
