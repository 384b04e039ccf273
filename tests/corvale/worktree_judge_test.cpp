// The pure half of the worktree scanner: git's output read into facts, and the facts judged.
#include <gtest/gtest.h>

#include "corvale/worktree_rules.h"
#include "corvale/worktree_scanner.h"

using namespace corvale;
namespace fs = std::filesystem;

namespace corvale {
// Verdicts show as their reason in failures.
void PrintTo(const Verdict& verdict, std::ostream* out) {
    *out << caseName(verdict.safety) << ": " << verdict.reason;
}
}  // namespace corvale
using namespace std::string_literals;

namespace {

// Clean, merged, detached, idle for 10 days, with only harmless ignored paths: safe.
WorktreeFacts idleMerged() {
    // Every fact left unset keeps its default, so a case changes only what it names; judged
    // against 3 idle days, this baseline comes out safe, as the "merged branch" case shows.
    WorktreeFacts facts;
    facts.isMerged = true;
    facts.idleDays = 10;
    // Both paths count as harmless, so they add nothing to the verdict; cases that assign the list
    // anew drop them.
    facts.ignored = {"node_modules/", "logs/debug.log"};
    return facts;
}

// What a look inside one ignored folder found.
IgnoredLook::Found looked(std::vector<std::string> privatePaths, bool finished = true,
                          std::vector<std::string> repositories = {}, std::vector<std::string> unreadable = {}) {
    // The braces fill Found in member order, so the parameters follow it: private paths, whether
    // the look finished, repositories it met, folders it couldn't open.
    return {std::move(privatePaths), finished, std::move(repositories), std::move(unreadable)};
}

}  // namespace

// Each case edits a fresh baseline and expects one verdict, so pairs of cases pin down which rule
// outranks which: a refused path before a lock, a lock before uncommitted work, another repository
// before private files.
TEST(WorktreeJudge, TheFirstRuleThatAppliesDecides) {
    struct Case {
        const char* name;
        // A plain function pointer: each captureless generic lambda in the table converts to it,
        // with auto deduced as WorktreeFacts.
        void (*change)(WorktreeFacts&);
        Safety safety;
        std::string reason;
    };
    const Case cases[] = {
        {"a place the path rules refuse, before anything else",
         [](auto& f) {
             // The path rules' refusal becomes the reason word for word, even with a lock and
             // uncommitted work set beside it.
             f.refused = "Documents is protected.";
             f.isLocked = f.isDirty = true;
         },
         Safety::blocked, "Documents is protected."},
        {"locked wins over dirty", [](auto& f) { f.isLocked = f.isDirty = true; }, Safety::blocked,
         "Locked in git."},
        {"in use wins over dirty", [](auto& f) { f.isInUse = f.isDirty = true; }, Safety::blocked,
         "Something is running in this folder."},
        {"dirty", [](auto& f) { f.isDirty = true; }, Safety::blocked, "Has uncommitted work."},
        {"no activity date", [](auto& f) { f.idleDays.reset(); }, Safety::blocked,
         "Used in the last 3 days."},
        {"a day short", [](auto& f) { f.idleDays = 2; }, Safety::blocked,
         "Used in the last 3 days."},
        {"exactly the idle days", [](auto& f) { f.idleDays = 3; }, Safety::safe,
         "Clean and already in main. Last active 3 days ago."},
        {"private file", [](auto& f) { f.ignored.push_back(".env.local"); }, Safety::blocked,
         "Holds files that aren't in git: .env.local."},
        {"private file inside a harmless folder",
         [](auto& f) { f.ignored.push_back("build/.env"); }, Safety::blocked,
         "Holds files that aren't in git: build/.env."},
        {"key inside vendor", [](auto& f) { f.ignored.push_back("vendor/id_rsa"); },
         Safety::blocked, "Holds files that aren't in git: vendor/id_rsa."},
        {"four private files",
         [](auto& f) {
             // Four names shorten to the first two and a count of the rest, 4 − 2 = 2.
             f.ignored.insert(f.ignored.end(), {"a.pem", "b/.env", "c.key", "d.sqlite"});
         },
         Safety::blocked, "Holds files that aren't in git: a.pem, b/.env and 2 more."},
        {"found inside a harmless folder, in git's order",
         [](auto& f) {
             f.ignored = {"a.pem", "dist/", "z.key"};
             // The look's finding takes dist/'s place in git's order, giving a.pem,
             // dist/.env.production, z.key, shortened to two names and "1 more".
             f.inside["dist/"] = looked({"dist/.env.production"});
         },
         Safety::blocked,
         "Holds files that aren't in git: a.pem, dist/.env.production and 1 more."},
        {"a look that could not finish",
         [](auto& f) {
             f.ignored = {"coverage/", "dist/"};
             // An empty Found for coverage/ leaves coverage/ out of the reason; only dist/, whose
             // look stopped early, is named for review.
             f.inside["coverage/"] = {};
             f.inside["dist/"] = looked({}, false);
         },
         Safety::review, "Also deletes dist/, which isn't in git."},
        {"what an unfinished look found still blocks",
         [](auto& f) {
             f.ignored.push_back("build/");
             // The private file the unfinished look found blocks, though the unfinished look alone
             // would only call for review.
             f.inside["build/"] = looked({"build/x/secrets.json"}, false);
         },
         Safety::blocked, "Holds files that aren't in git: build/x/secrets.json."},
        {"a repository inside a harmless folder, before private files",
         [](auto& f) {
             f.ignored = {"a.pem", "vendor/"};
             // The repository is reported ahead of both a.pem and the .env below it.
             f.inside["vendor/"] = looked({"vendor/acme-lib/.env"}, true, {"vendor/acme-lib"});
         },
         Safety::blocked, "Holds another git repository: vendor/acme-lib."},
        {"a repository found by an unfinished look",
         [](auto& f) {
             f.ignored = {"vendor/"};
             // Repository names shorten like files: three become "vendor/a, vendor/b/c and 1
             // more".
             f.inside["vendor/"] = looked({}, false, {"vendor/a", "vendor/b/c", "vendor/d"});
         },
         Safety::blocked, "Holds another git repository: vendor/a, vendor/b/c and 1 more."},
        {"an edit git was told not to look at", [](auto& f) { f.hiddenChanges = {"config.txt"}; },
         Safety::blocked, "Has changes git doesn't show: config.txt."},
        {"hidden edits before a submodule",
         [](auto& f) {
             f.hiddenChanges = {"a.txt", "b/c.txt", "d.txt"};
             // The hidden edits are reported instead of the submodule, shortened to two names.
             f.holdsSubmodule = true;
         },
         Safety::blocked, "Has changes git doesn't show: a.txt, b/c.txt and 1 more."},
        {"a submodule checked out", [](auto& f) { f.holdsSubmodule = true; }, Safety::blocked,
         "Holds a submodule, which git won't remove with it."},
        {"a submodule before another repository",
         [](auto& f) {
             f.holdsSubmodule = true;
             // The submodule outranks the worktree git lists inside.
             f.worktrees = {".claude/worktrees/x"};
         },
         Safety::blocked, "Holds a submodule, which git won't remove with it."},
        {"another worktree git lists inside, named once",
         [](auto& f) {
             f.ignored = {".claude/"};
             f.worktrees = {".claude/worktrees/x"};
             // Git's list and the look both name the same path, and the reason names it once.
             f.inside[".claude/"] = looked({}, true, {".claude/worktrees/x"});
         },
         Safety::blocked, "Holds another git repository: .claude/worktrees/x."},
        {"a repository in an ignored folder that isn't harmless",
         [](auto& f) {
             f.ignored = {"scratch/"};
             // scratch/ is no harmless folder, yet the repository its look found still decides,
             // ahead of the review that scratch/ alone would bring.
             f.inside["scratch/"] = looked({}, true, {"scratch/experiment"});
         },
         Safety::blocked, "Holds another git repository: scratch/experiment."},
        {"a repository inside node_modules",
         [](auto& f) { f.inside["node_modules/"] = looked({}, true, {"node_modules/mypatch"}); },
         Safety::blocked, "Holds another git repository: node_modules/mypatch."},
        {"commits only its own log reaches, on a merged branch",
         [](auto& f) {
             f.branch = "feat";
             // Stray commits block even on a merged, named branch, with the same wording as an
             // unmerged detached HEAD.
             f.strayCommits = true;
         },
         Safety::blocked, "Has commits without a branch."},
        {"a mount inside",
         [](auto& f) {
             // Two mount points are joined in full, in the order given.
             f.mounts = {"build", "dist/cache"};
         },
         Safety::blocked, "Another disk is mounted inside it: build, dist/cache."},
        {"a mount on the worktree itself",
         [](auto& f) {
             // The empty path stands for the worktree's own folder and switches the reason to a
             // mount on it, though build is listed first.
             f.mounts = {"build", ""};
         },
         Safety::blocked, "Another disk is mounted on it."},
        {"a mount before the idle days",
         [](auto& f) {
             f.mounts = {"build"};
             // One idle day would block as recent use, but the mount rule comes first.
             f.idleDays = 1;
         },
         Safety::blocked, "Another disk is mounted inside it: build."},
        {"uncommitted work before a mount",
         [](auto& f) {
             f.mounts = {"build"};
             // Uncommitted work outranks the mount, which goes unnamed.
             f.isDirty = true;
         },
         Safety::blocked, "Has uncommitted work."},
        {"folders git couldn't read, then those the look couldn't",
         [](auto& f) {
             f.unread = {"dist/private"};
             f.ignored.push_back("build/");
             // Git's unread folders come first, then the look's, joined in full; the unfinished
             // look of build/ brings no "Also deletes" reason of its own.
             f.inside["build/"] = looked({}, false, {}, {"build/sub"});
         },
         Safety::review, "Couldn't look inside dist/private, build/sub."},
        {"git's unread folders, then the size walk's, each named once",
         [](auto& f) {
             // The repeated dist/private is dropped and first-seen order is kept.
             f.unread = {"dist/private", "node_modules/flaky", "dist/private"};
         },
         Safety::review, "Couldn't look inside dist/private, node_modules/flaky."},
        {"a private file before an unread folder",
         [](auto& f) {
             f.unread = {"dist/private"};
             // A private file blocks ahead of the review for the unread folder.
             f.ignored.push_back(".env");
         },
         Safety::blocked, "Holds files that aren't in git: .env."},
        {"another warning of git's", [](auto& f) { f.gitWarned = true; }, Safety::review,
         "Git couldn't list every file in it."},
        {"private wins over no branch",
         [](auto& f) {
             f.isMerged = false;
             // Without the private file this would give "Has commits without a branch.", but the
             // private file is reported first.
             f.ignored.push_back("secrets.json");
         },
         Safety::blocked, "Holds files that aren't in git: secrets.json."},
        {"unmerged detached HEAD", [](auto& f) { f.isMerged = false; }, Safety::blocked,
         "Has commits without a branch."},
        {"an unfinished look inside node_modules",
         [](auto& f) { f.inside["node_modules/"] = looked({}, false); }, Safety::review,
         "Also deletes node_modules/, which isn't in git."},
        {"Xcode's folder name is no build output here",
         [](auto& f) { f.ignored.push_back("DerivedData/"); }, Safety::review,
         "Also deletes DerivedData/, which isn't in git."},
        {"plain ignored file", [](auto& f) { f.ignored.push_back("notes/todo.txt"); },
         Safety::review, "Also deletes notes/todo.txt, which isn't in git."},
        {"names are case-sensitive",
         [](auto& f) {
             // dist/ counts as harmless elsewhere in this table but Dist/ does not, and out/ is
             // not harmless either, so both are named with the plural "aren't".
             f.ignored = {"Dist/", "out/"};
         },
         Safety::review, "Also deletes Dist/, out/, which aren't in git."},
        {"kept files before an unmerged branch",
         [](auto& f) {
             f.isMerged = false;
             f.branch = "feat/x";
             // The kept scratch/ folder is named ahead of the unmerged branch.
             f.ignored.push_back("scratch/");
         },
         Safety::review, "Also deletes scratch/, which isn't in git."},
        {"harmless paths only", [](auto& f) { f.ignored.push_back("packages/a/dist/x.js"); },
         Safety::safe, "Clean and already in main. Last active 10 days ago."},
        {"merged branch", [](auto& f) { f.branch = "done"; }, Safety::safe,
         "Clean and already in main. Last active 10 days ago."},
        {"unmerged branch",
         [](auto& f) {
             f.isMerged = false;
             // When nothing else applies, an unmerged branch gives review, naming the branch and
             // saying it stays.
             f.branch = "feat/x";
         },
         Safety::review, "Branch feat/x isn't in main yet. The branch itself stays."},
    };
    for (const auto& c : cases) {
        // Each case starts from the baseline anew, so no change carries into the next case.
        WorktreeFacts facts = idleMerged();
        c.change(facts);
        // 3 is the idle-day threshold, so idleDays 2 counts as recent and 3 is enough; the case
        // name tags any failure.
        EXPECT_EQ(WorktreeRules::judge(facts, 3), (Verdict{c.safety, c.reason})) << c.name;
    }
}

TEST(WorktreeJudge, LooksPrivate) {
    // Matching ignores letter case (.ENV, cert.PEM, app.JKS) and goes by whole names and endings:
    // "keys.json", "my.npmrc.md" and a bare "key" don't count, and the folder "secrets/" does
    // while "secret/readme.md" doesn't.
    const std::pair<const char*, bool> cases[] = {
        {".env", true},         {"app/.ENV.production", true}, {"config/Secrets.json", true},
        {"aws_credentials", true}, {"cert.PEM", true},         {"a.key", true},
        {"x.p8", true},         {"x.p12", true},               {"data.sqlite3", true},
        {"data.sqlite", true},  {"app.db", true},              {"dev.mobileprovision", true},
        {"Debug.xcconfig", true}, {"id_ed25519", true},        {"secrets/", true},
        // Environment files, tools' logins, key stores, state and safes under their own names.
        {"deploy/production.env", true}, {"prod.env.local", true}, {".npmrc", true},
        {".pypirc", true},      {".netrc", true},              {".pgpass", true},
        {"site/.htpasswd", true}, {".git-credentials", true},  {"keys/release.keystore", true},
        {"app.JKS", true},      {"cert.pfx", true},            {"terraform.tfstate", true},
        {"terraform.tfstate.backup", true}, {"vault.kdbx", true}, {"notes.gpg", true},
        {"release.asc", true},  {"office.ovpn", true},
        {"key", false},         {"db", false},                 {"identity", false},
        {"notes/todo.txt", false}, {"keys.json", false},       {"environment.ts", false},
        {"my.npmrc.md", false}, {"tfstate", false},            {"secret/readme.md", false},
        {"", false},
        // Python's bytecode is output, whatever its module is called; elsewhere the name counts.
        {"app/__pycache__/credentials.cpython-311.pyc", false}, {"__pycache__/id_utils.cpython-311.pyo", false},
        {"app/credentials.pyc", true}, {"__pycache__/secrets.json", true},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(WorktreeRules::looksPrivate(path), expected) << path;
}

TEST(WorktreeJudge, ShortList) {
    EXPECT_EQ(WorktreeRules::list({"a"}), "a");
    EXPECT_EQ(WorktreeRules::list({"a", "b"}), "a, b");
    // Past two names the rest become a count: three names give "and 1 more".
    EXPECT_EQ(WorktreeRules::list({"a", "b", "c"}), "a, b and 1 more");
    EXPECT_EQ(WorktreeRules::list({"a", "b", "c", "d"}), "a, b and 2 more");
}

TEST(WorktreeParse, TheWorktreeListAfterTheMainOne) {
    // The ""s literals keep the embedded NULs that separate fields and records; a plain C string
    // would end at the first one.
    const std::string porcelain =
        "worktree /repo\0HEAD 1111\0branch refs/heads/main\0\0"s
        "worktree /wt/a\0HEAD 2222\0branch refs/heads/feat/x\0locked\0\0"s
        "worktree /wt/line\nbreak\0HEAD 3333\0detached\0locked agent is\nworking\0\0"s
        "worktree /wt/gone\0HEAD 4444\0detached\0prunable gitdir file points to non-existent location\0\0"s
        "HEAD 5555\0detached\0\0"s;
    // The record for /repo itself is dropped, as is the record with no worktree line (HEAD 5555);
    // branches lose their refs/heads/ prefix, and the last field is true for the two locked
    // records.
    const auto entries = WorktreeScanner::parseList(porcelain, "/repo");
    // The path with a newline survives whole because only NUL splits fields; the prunable record
    // is still listed at this stage.
    const std::vector<WorktreeScanner::Entry> expected{
        {"/repo", "/wt/a", "feat/x", true},
        {"/repo", "/wt/line\nbreak", std::nullopt, true},
        {"/repo", "/wt/gone", std::nullopt, false},
    };
    EXPECT_EQ(entries, expected);
    // The bare repository's one record is the main one, so nothing remains.
    EXPECT_TRUE(WorktreeScanner::parseList("worktree /bare.git\0bare\0\0"s, "/bare.git").empty());
    EXPECT_TRUE(WorktreeScanner::parseList("", "/repo").empty());
}

TEST(WorktreeParse, TheStatus) {
    struct Case {
        std::string porcelain;
        std::vector<std::string> ignored;
        bool dirty;
    };
    const Case cases[] = {
        {"", {}, false},
        {"!! node_modules/\0!! debug.log\0"s, {"node_modules/", "debug.log"}, false},
        {"?? new.txt\0!! x/\0"s, {"x/"}, true},
        {" M tracked.c\0"s, {}, true},
        {"R  new name\0!! old name\0!! dist/\0"s, {"dist/"}, true},  // a rename's second field is its old path
        {"!! with\nnewline\0"s, {"with\nnewline"}, false},
    };
    for (const auto& c : cases) {
        // Ignored paths and dirtiness both come from one pass over the records.
        const auto status = WorktreeScanner::parseStatus(c.porcelain);
        EXPECT_EQ(status.ignored, c.ignored) << c.porcelain;
        EXPECT_EQ(status.isDirty, c.dirty) << c.porcelain;
    }
}

// Git warns of a folder it can't open on its error stream, and lists nothing of it.
TEST(WorktreeParse, TheWarningsOfTheStatus) {
    // A quoted path loses its trailing slash, and a quoted path holding a newline stays one path,
    // so lines aren't split first; any other line, or a warning cut off before its closing quote,
    // sets warned.
    const struct {
        std::string warnings;
        std::vector<std::string> unread;
        bool warned;
    } cases[] = {
        {"", {}, false},
        {"warning: could not open directory 'dist/private/': Permission denied", {"dist/private"}, false},
        {"warning: could not open directory 'a/': Permission denied\n"
         "warning: could not open directory 'nl\nrepo/x/': Permission denied",
         {"a", "nl\nrepo/x"}, false},
        {"warning: could not open directory 'a/': Permission denied\nwarning: ignoring broken ref refs/heads/x",
         {"a"}, true},
        {"error: something else", {}, true},
        {"warning: could not open directory 'cut short", {}, true},
    };
    for (const auto& c : cases) {
        // The status part is empty, so any dirtiness could only come from the warnings, and they
        // never set it.
        const auto status = WorktreeScanner::parseStatus("", c.warnings);
        EXPECT_EQ(status.unread, c.unread) << c.warnings;
        EXPECT_EQ(status.warned, c.warned) << c.warnings;
        EXPECT_FALSE(status.isDirty) << c.warnings;
    }
}
