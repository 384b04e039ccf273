#include "corvale/cleaner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "cleaning/command_problem.h"
#include "corvale/files.h"
#include "corvale/paths.h"
#include "corvale/scan_engine.h"
#include "kit/git_repo.h"
#include "kit/temp_dir.h"
#include "loop_volume.h"
#include "platform/trash.h"
#include "unprivileged.h"

using namespace corvale;
namespace fs = std::filesystem;
using testkit::FakeHome;

namespace {

using A = CleanupAction;

// A fake home with a cleaner whose Trash lies in the home's own data folder and for which nothing
// is in use unless a test says so.
struct Fixture {
    FakeHome home;
    fs::path base = realPath(home.path());
    fs::path files = base / ".local/share/Trash/files";
    int snapshots = 0;
    InUse open{{}, true};
    Cleaner cleaner{home.path(), ScanSettings(home.path()), Cleaner::trashIn(home / ".local/share"), [this] {
                        ++snapshots;
                        return open;
                    }};

    std::optional<std::string> problem(const Candidate& candidate) const {
        return cleaner.run({candidate}).outcomes.at(0).problem;
    }
};

Candidate candidate(const std::string& title, std::optional<CleanupAction> action, Safety safety = Safety::safe,
                    std::optional<std::string> maker = std::nullopt) {
    return Candidate(title, Category::caches, title, "", 0, std::nullopt, safety, std::move(action), std::nullopt,
                     std::move(maker));
}

// A disk whose driver refuses RENAME_NOREPLACE, as ntfs-3g and bindfs do.
int withoutNoReplace(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
    if (flags & RENAME_NOREPLACE) {
        errno = EINVAL;
        return -1;
    }
    return ::renameat2(fromFolder, from, toFolder, to, flags);
}

bool onBtrfs(const fs::path& path) {
    struct statfs info {};
    return ::statfs(path.c_str(), &info) == 0 &&
           info.f_type == static_cast<decltype(info.f_type)>(BTRFS_SUPER_MAGIC);
}

std::vector<std::string> titles(const TrashLedger& ledger) {
    std::vector<std::string> result;
    for (const auto& entry : ledger.read()) result.push_back(entry.title);
    return result;
}

}  // namespace

TEST(Cleaner, AnEmptyRunDoesNothing) {
    Fixture f;
    int calls = 0;
    const auto report = f.cleaner.run({}, [&](std::size_t, const Candidate&) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(report.outcomes.empty());
    EXPECT_TRUE(report.notes.empty());
    EXPECT_GE(report.freedBytes, 0);
    EXPECT_FALSE(report.movedToTrash());
}

TEST(Cleaner, MovesToTheTrashAndRecordsIt) {
    Fixture f;
    const fs::path modules = f.home.file("Projects/app/node_modules/x/index.js", "x").parent_path().parent_path();
    const fs::path cache = f.home.folder(".cache/pip/http");
    const fs::path tool = f.home.folder("Library/Developer/Tool");
    const auto report = f.cleaner.run({
        candidate("app", A::Delete{{modules}, std::nullopt}, Safety::safe, "Codex"),
        candidate("caches", A::Delete{{cache, f.home / "missing"}, std::nullopt}),
        candidate("Tool", A::Trash{{tool}}, Safety::review),
    });
    ASSERT_EQ(report.outcomes.size(), 3u);
    EXPECT_EQ(report.outcomes[0].problem, std::nullopt);
    EXPECT_EQ(report.outcomes[1].problem, "missing no longer exists.");
    EXPECT_EQ(report.outcomes[2].problem, std::nullopt);
    EXPECT_EQ(report.failed().size(), 1u);
    EXPECT_TRUE(report.movedToTrash());
    EXPECT_EQ(f.snapshots, 2);

    EXPECT_FALSE(fs::exists(modules));
    EXPECT_TRUE(fs::exists(cache));
    EXPECT_TRUE(fs::exists(f.files / "node_modules/x/index.js"));
    EXPECT_TRUE(fs::exists(f.files / "Tool"));
    const auto entries = f.cleaner.ledger.read();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, (f.files / "node_modules").string());
    EXPECT_EQ(entries[0].title, "app");
    EXPECT_EQ(entries[0].safety, Safety::safe);
    EXPECT_EQ(entries[0].maker, "Codex");
    EXPECT_NEAR(entries[0].date, currentDate(), 60);
    EXPECT_EQ(entries[1].safety, Safety::review);
    EXPECT_TRUE(TrashLedger::confirms(entries[1]));
}

TEST(Cleaner, RefusesWithOneSentence) {
    Fixture f;
    f.home.folder("Projects/app/node_modules");
    f.home.folder("Projects/app/src");
    f.home.folder("Documents/old");
    f.home.folder("elsewhere/target");
    f.home.link("Projects/app/linked", f.home / "elsewhere/target");
    const fs::path modules = f.home / "Projects/app/node_modules";
    const struct {
        Candidate candidate;
        std::string problem;
    } cases[] = {
        {candidate("blocked", A::Trash{{modules}}, Safety::blocked), "This stays."},
        {candidate("none", std::nullopt), "This stays."},
        {candidate("src", A::Delete{{f.home / "Projects/app/src"}, std::nullopt}),
         "src isn't on the list of folders that may be deleted for good."},
        {candidate("link", A::Delete{{f.home / "Projects/app/linked"}, std::nullopt}), "linked is a link."},
        {candidate("top", A::Trash{{f.home / "Projects"}}), "Projects is a top-level folder."},
        {candidate("docs", A::Trash{{f.home / "Documents/old"}}), "Documents is protected."},
        {candidate("outside", A::Trash{{"/usr/share"}}), "/usr/share is outside your home folder."},
        {candidate("relative", A::Trash{{"Projects/app/node_modules"}}), "Ongeldig pad."},
    };
    for (const auto& c : cases) EXPECT_EQ(f.problem(c.candidate), c.problem) << c.candidate.title();
    EXPECT_EQ(f.snapshots, 0);  // the head and the path rules come before the in-use snapshot

    // Nothing can be trusted to be closed: the first path tested is named, the owner first.
    f.open = InUse({}, false);
    const fs::path build = f.home.folder("Projects/app/build");
    EXPECT_EQ(f.problem(candidate("app", A::Trash{{modules, build}})), "node_modules is in use right now.");
    EXPECT_EQ(f.problem(candidate("app", A::Delete{{modules}, f.home / "Projects/app"})), "app is in use right now.");
    f.open = InUse({(build / "out.log").string()}, true);
    EXPECT_EQ(f.problem(candidate("app", A::Trash{{modules, build}})), "build is in use right now.");
    EXPECT_TRUE(fs::exists(modules));
    EXPECT_TRUE(f.cleaner.ledger.read().empty());
}

TEST(Cleaner, TitlesEveryItemItMoves) {
    Fixture f;
    const fs::path a = f.home.folder("Library/Developer/A");
    const fs::path b = f.home.folder("Library/Developer/B");
    f.cleaner.run({candidate("Leftovers", A::Trash{{a, b}})});
    EXPECT_EQ(titles(f.cleaner.ledger), (std::vector<std::string>{"Leftovers · A", "Leftovers · B"}));
}

TEST(Cleaner, AFailedMoveKeepsWhatWentBefore) {
    Fixture f;
    std::vector<fs::path> paths;
    for (const char* name : {"A", "B", "C"}) paths.push_back(f.home.folder(std::string("Library/Developer/") + name));
    int moves = 0;
    Cleaner failing(f.home.path(), ScanSettings(f.home.path()), [&](const HeldItem& item) -> fs::path {
        if (++moves == 2) throw std::runtime_error("B couldn't be moved to the Trash (Permission denied).");
        return Cleaner::trashIn(f.home / ".local/share")(item);
    }, [] { return InUse({}, true); });

    const auto report = failing.run({candidate("Three", A::Trash{paths})});
    EXPECT_EQ(report.outcomes[0].problem, "B couldn't be moved to the Trash (Permission denied).");
    EXPECT_TRUE(fs::exists(f.files / "A"));
    EXPECT_TRUE(fs::exists(paths[1]));
    EXPECT_TRUE(fs::exists(paths[2]));
    EXPECT_EQ(titles(failing.ledger), std::vector<std::string>{"Three · A"});
    EXPECT_FALSE(report.movedToTrash());
}

// Each path of a candidate is in the ledger before the next one moves: a cleanup killed halfway
// through 200 paths leaves every one it moved recorded, confirmed and offered for emptying.
TEST(Cleaner, AKillHalfwayThroughOneItemLeavesEveryMovedPathRecorded) {
    FakeHome home;
    std::vector<fs::path> paths;
    for (int i = 0; i < 200; ++i)
        paths.push_back(home.file(".cache/many/part" + std::to_string(i), "x"));
    const auto run = testkit::runUnprivileged(
        [&] {
            int moves = 0;
            const auto toTrash = Cleaner::trashIn(home / ".local/share");
            const Cleaner cleaner(
                home.path(), ScanSettings(home.path()),
                [&](const HeldItem& item) {
                    if (++moves == 120) ::raise(SIGKILL);
                    return toTrash(item);
                },
                [] { return InUse({}, true); });
            cleaner.run({candidate("many", A::Trash{paths})});
            return 0;
        },
        {home.path()});
    ASSERT_TRUE(run.code) << run.why;
    ASSERT_EQ(*run.code, 128 + SIGKILL);
    const auto entries = TrashLedger::forHome(home.path()).read();
    ASSERT_EQ(entries.size(), 119u);
    for (const auto& entry : entries) EXPECT_TRUE(TrashLedger::confirms(entry)) << entry.path;
    EXPECT_EQ(ScanEngine(home.path()).trash().candidates.size(), 119u);
    EXPECT_EQ(
        std::count_if(paths.begin(), paths.end(), [](const fs::path& p) { return fs::exists(p); }),
        81);
}

TEST(Cleaner, ALinkSwappedInAfterTheCheckMovesNothing) {
    FakeHome home;
    home.file("Projects/app/node_modules/checked", "");
    home.file("Documents/app/node_modules/precious", "");
    const fs::path modules = home / "Projects/app/node_modules";
    // Between the checks and the move, the checked folder's parent becomes a link into Documents.
    const Cleaner cleaner(home.path(), ScanSettings(home.path()), [&](const HeldItem& item) {
        fs::rename(home / "Projects/app", home / "Projects/app-old");
        home.link("Projects/app", home / "Documents/app");
        return Cleaner::trashIn(home / ".local/share")(item);
    }, [] { return InUse({}, true); });

    EXPECT_EQ(cleaner.run({candidate("app", A::Delete{{modules}, std::nullopt})}).outcomes[0].problem,
              "node_modules changed while Brindlecap was checking it.");
    EXPECT_TRUE(fs::exists(home / "Documents/app/node_modules/precious"));
    EXPECT_TRUE(fs::exists(home / "Projects/app-old/node_modules/checked"));
    const fs::path trash = home / ".local/share/Trash";
    EXPECT_TRUE(!fs::exists(trash / "files") || fs::is_empty(trash / "files"));
    EXPECT_TRUE(!fs::exists(trash / "info") || fs::is_empty(trash / "info"));
    EXPECT_TRUE(cleaner.ledger.read().empty());
}

TEST(Cleaner, ItsOwnHeldFoldersDoNotCountAsInUse) {
    FakeHome home;
    const fs::path modules = home.file("Projects/app/node_modules/x.js", "x").parent_path();
    const Cleaner cleaner(home.path(), ScanSettings(home.path()), Cleaner::trashIn(home / ".local/share"));
    if (!InUse::current().known) GTEST_SKIP() << "the open-file listing can't be trusted here";
    EXPECT_EQ(cleaner.run({candidate("app", A::Delete{{modules}, std::nullopt})}).outcomes[0].problem, std::nullopt);
    EXPECT_FALSE(fs::exists(modules));
}

TEST(Cleaner, DeletesForGoodOnlyWhatTheLedgerConfirms) {
    Fixture f;
    const auto trash = [&](const std::string& name, Safety safety) {
        const fs::path path = f.home.file("Library/Developer/" + name + "/file", "x").parent_path();
        f.cleaner.run({candidate(name, A::Trash{{path}}, safety)});
        return f.files / name;
    };
    const fs::path mine = trash("Mine", Safety::safe);
    const fs::path replaced = trash("Replaced", Safety::review);
    const fs::path stale = trash("Stale", Safety::safe);
    const fs::path foreign = f.home.file(".local/share/Trash/files/Foreign", "the user's own");
    const fs::path outside = f.home.folder("Library/Developer/Outside");
    const auto rows = ScanEngine(f.home.path()).trash();
    ASSERT_EQ(rows.candidates.size(), 3u);

    // The ledger changed since the scan made the row.
    auto entries = f.cleaner.ledger.read();
    entries[2].date -= 10;
    f.cleaner.ledger.remove({stale.string()});
    f.cleaner.ledger.add({entries[2]});
    // The item under a recorded name is no longer the one recorded.
    fs::rename(replaced, f.home / "aside");
    f.home.folder(".local/share/Trash/files/Replaced");

    const auto report = f.cleaner.run({
        rows.candidates[0],
        rows.candidates[1],
        rows.candidates[2],
        candidate("Foreign", A::EmptyTrash{{foreign}}),
        candidate("Outside", A::EmptyTrash{{outside}}),
    });
    EXPECT_EQ(report.outcomes[0].problem, std::nullopt);
    EXPECT_EQ(report.outcomes[1].problem, "Brindlecap didn't put Replaced in the Trash.");
    EXPECT_EQ(report.outcomes[2].problem, "Stale changed in the Trash since the scan.");
    EXPECT_EQ(report.outcomes[3].problem, "Brindlecap didn't put Foreign in the Trash.");
    EXPECT_EQ(report.outcomes[4].problem, "Brindlecap didn't put Outside in the Trash.");
    EXPECT_FALSE(report.movedToTrash());

    EXPECT_FALSE(fs::exists(mine));
    EXPECT_FALSE(fs::exists(f.base / ".local/share/Trash/info/Mine.trashinfo"));
    for (const auto& kept : {replaced, stale, foreign, outside}) EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_EQ(titles(f.cleaner.ledger), (std::vector<std::string>{"Replaced", "Stale"}));
}

// What the user is told when a candidate went otherwise than all or nothing. The cleaning runs in a
// child without root's powers, where a read-only folder binds and a folder of root's stays.
TEST(Cleaner, SaysWhatHappened) {
    const auto readOnlyData = [](const FakeHome& home) {
        fs::create_directories(home / ".local/share/Brindlecap");
        ::chmod((home / ".local/share/Brindlecap").c_str(), 0500);
    };
    const fs::path files = ".local/share/Trash/files";
    const struct {
        std::string what;
        bool forGood;  // moved by a first run, then cleaned from its Trash row
        platform::RenameAt rename;
        std::function<void(const FakeHome&)> prepare;  // before the child
        std::optional<fs::path> rootOwned;             // a folder handed back to root
        std::function<void(const FakeHome&)> before;   // in the child, before the cleaning
        std::optional<std::string> problem;
        bool left;
        std::optional<std::string> note;
        std::function<void(const FakeHome&)> after;
    } cases[] = {
        {"deleted though the ledger can't be written", true, ::renameat2, {}, {}, readOnlyData, std::nullopt, false,
         ledgerNotUpdated,
         [&](const FakeHome& home) {
             EXPECT_FALSE(fs::exists(home / files / "target"));
             EXPECT_FALSE(fs::exists(home / ".local/share/Trash/info/target.trashinfo"));
         }},
        {"moved though the ledger can't be written", false, ::renameat2, {}, {}, readOnlyData, std::nullopt, false,
         ledgerNotUpdated,
         [&](const FakeHome& home) {
             EXPECT_TRUE(fs::exists(home / files / "target/docker/out/bin/build.log"));
             EXPECT_TRUE(TrashLedger::forHome(home.path()).read().empty());
         }},
        {"partly deleted: a folder of root's inside stops it", true, ::renameat2, {}, "p/target/docker/out", {},
         "docker/out couldn't be deleted (Permission denied).", true, std::nullopt,
         [&](const FakeHome& home) {
             EXPECT_TRUE(fs::exists(home / files / "target/docker/out/bin"));
             EXPECT_FALSE(fs::exists(home / files / "target/docker/out/bin/build.log")) << "what could go went";
             const auto rows = ScanEngine(home.path()).trash().candidates;
             EXPECT_EQ(rows.size(), 1u) << "what is left is offered again";
         }},
        {"moved on a disk without RENAME_NOREPLACE, around a stray item", false, withoutNoReplace,
         [&](const FakeHome& home) { home.folder(files / "target"); }, {}, {}, std::nullopt, false, std::nullopt,
         [&](const FakeHome& home) {
             EXPECT_TRUE(fs::is_empty(home / files / "target")) << "the stray item was not replaced";
             EXPECT_TRUE(fs::exists(home / files / "target.2/docker/out/bin/build.log"));
             const auto entries = TrashLedger::forHome(home.path()).read();
             ASSERT_EQ(entries.size(), 1u);
             EXPECT_TRUE(TrashLedger::confirms(entries[0]));
         }},
    };
    const bool root = ::geteuid() == 0;
    for (const auto& c : cases) {
        if (c.rootOwned && !root) {
            std::cout << "Not checked without root (a folder the user can't delete): " << c.what << "\n";
            continue;
        }
        FakeHome home;
        home.file("p/target/docker/out/bin/build.log", std::string(20000, 'x'));
        home.file("p/target/docker/out/bin/cache.bin", std::string(20000, 'x'));
        home.file("p/target/release/app", std::string(50000, 'x'));
        if (c.prepare) c.prepare(home);
        for (auto it = fs::recursive_directory_iterator(home.path()); root && it != fs::recursive_directory_iterator(); ++it)
            ::lchown(it->path().c_str(), testkit::nobody, testkit::nobody);
        if (root) ::lchown(home.path().c_str(), testkit::nobody, testkit::nobody);
        if (c.rootOwned) ::lchown((home / *c.rootOwned).c_str(), 0, 0);

        const auto run = testkit::runUnprivileged([&] {
            const fs::path data = home / ".local/share";
            const Cleaner cleaner(home.path(), ScanSettings(home.path()),
                                  [&](const HeldItem& item) { return platform::moveToTrash(item, data, c.rename); },
                                  [] { return InUse({}, true); });
            Candidate candidate("target", Category::buildFolders, "target", "", 90000, std::nullopt, Safety::safe,
                                A::Delete{{home / "p/target"}, std::nullopt}, std::nullopt, std::nullopt);
            if (c.forGood) {
                if (cleaner.run({candidate}).outcomes.at(0).problem) return 3;
                const auto rows = ScanEngine(home.path()).trash().candidates;
                if (rows.size() != 1) return 4;
                candidate = rows[0];
            }
            if (c.before) c.before(home);
            const auto outcome = cleaner.run({candidate}).outcomes.at(0);
            const auto line = [](const auto& value) {
                std::ostringstream text;
                if (value) text << *value;
                return text.str() + "\n";
            };
            return writeFileAtomically(home / "outcome", line(outcome.problem) + line(outcome.left) + line(outcome.note))
                       ? 0
                       : 5;
        });
        ASSERT_EQ(run.code, 0) << c.what << ": " << run.why << " (3: the first move failed, 4: no Trash row)";
        const auto written = readFile(home / "outcome");
        ASSERT_TRUE(written) << c.what;
        std::istringstream lines(*written);
        std::string problem, left, note;
        std::getline(lines, problem);
        std::getline(lines, left);
        std::getline(lines, note);
        EXPECT_EQ(problem, c.problem.value_or("")) << c.what;
        EXPECT_EQ(!left.empty(), c.left) << c.what << ": " << left;
        EXPECT_EQ(note, c.note.value_or("")) << c.what;
        c.after(home);
    }
}

// On btrfs a row's size is before compression: emptying counts the free space measured before and
// after instead. Elsewhere the row's size stands.
TEST(Cleaner, EmptyingOnACompressingDiskCountsWhatCameFree) {
    const auto emptied = [](const fs::path& home) -> std::optional<CleanupOutcome> {
        std::string text;
        while (text.size() < 40'000'000)
            text += "INFO compiling module shop::checkout::cart (debug)\n";
        const fs::path log = home / ".cache/buildlogs/build.log";
        fs::create_directories(log.parent_path());
        if (!writeFileAtomically(log, text)) return std::nullopt;
        const Cleaner cleaner(home, ScanSettings(home), Cleaner::trashIn(home / ".local/share"),
                              [] { return InUse({}, true); });
        if (cleaner.run({candidate("buildlogs", A::Trash{{log.parent_path()}})})
                .outcomes.at(0)
                .problem)
            return std::nullopt;
        const auto rows = ScanEngine(home).trash().candidates;
        if (rows.size() != 1) return std::nullopt;
        EXPECT_GE(rows[0].bytes(), 40'000'000) << "the size as du gives it";
        return cleaner.run({rows[0]}).outcomes.at(0);
    };
    FakeHome plain;
    const auto here = emptied(plain.path());
    ASSERT_TRUE(here);
    EXPECT_EQ(here->problem, std::nullopt);
    if (onBtrfs(plain.path())) GTEST_SKIP() << "the temporary folder is on btrfs";
    EXPECT_EQ(here->freed, std::nullopt) << "the row's size stands";

    testkit::LoopVolume volume("btrfs", "compress-force=zstd");
    if (!volume.mounted) GTEST_SKIP() << volume.why;
    const auto compressed = emptied(volume.root / "home");
    ASSERT_TRUE(compressed);
    EXPECT_EQ(compressed->problem, std::nullopt);
    ASSERT_TRUE(compressed->freed);
    EXPECT_LT(*compressed->freed, 10'000'000) << "40 MB of text take far fewer blocks";
}

// Too many open files is said as it is, not taken for a change.
TEST(HeldItem, TooManyOpenFilesIsSaidAsItIs) {
    FakeHome home;
    const fs::path modules = home.folder("Projects/app/node_modules");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit few = saved;
    few.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    std::vector<int> spent;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) spent.push_back(fd);
    // Read once the descriptors are back (the sanitizers' checks need some of their own).
    std::exception_ptr failure;
    try {
        HeldItem::hold(modules);
    } catch (...) {
        failure = std::current_exception();
    }
    for (const int fd : spent) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    std::optional<std::string> problem;
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const Refusal& refused) {
        problem = refused.what();
    }
    EXPECT_EQ(problem,
              "Brindlecap couldn't open the folder that holds node_modules: too many open files.");
    EXPECT_EQ(HeldItem::hold(modules).name(), "node_modules");
}

TEST(Cleaner, ProgressComesBeforeEachCandidateInOrder) {
    Fixture f;
    const fs::path a = f.home.folder("Library/Developer/A");
    std::vector<std::pair<std::size_t, bool>> seen;
    const auto report = f.cleaner.run({candidate("none", std::nullopt), candidate("A", A::Trash{{a}})},
                                      [&](std::size_t index, const Candidate&) {
                                          seen.emplace_back(index, fs::exists(a));
                                      });
    EXPECT_EQ(seen, (std::vector<std::pair<std::size_t, bool>>{{0, true}, {1, true}}));
    EXPECT_EQ(report.outcomes[0].id(), "caches:none");
    EXPECT_EQ(report.outcomes[1].id(), "caches:A");
}

TEST(CommandProblem, WordsAFailedCommand) {
    const std::string e = "\xC3\xA9";  // é, two bytes
    std::string long300, long400;
    for (int i = 0; i < 300; ++i) long300 += e;
    long400 = long300 + std::string(100, 'x');
    EXPECT_EQ(commandProblem({0, "", "", false}), std::nullopt);
    EXPECT_EQ(commandProblem({0, "", "", true}), "Took too long and was stopped.");
    EXPECT_EQ(commandProblem({1, "", "ignored", true}), "Took too long and was stopped.");
    EXPECT_EQ(commandProblem({1, "", "no such volume", false}), "no such volume");
    EXPECT_EQ(commandProblem({1, "", long400, false}), long300);
    EXPECT_EQ(commandProblem({1, "", "a" + long400, false}), "a" + long300.substr(0, 598));
    EXPECT_EQ(commandProblem({3, "out", "", false}), "Failed (code 3).");
    EXPECT_EQ(commandProblem({127, "", "docker not found", false}), "docker not found");
}
