/*
 * Tests ScanEngine by running scan() over scanner sets built from quiet(), where each scanner is a
 * lambda that a test replaces, and by draining the ScanStream into a vector in arrival order. They
 * check that a scan gives one result per category and that a throwing scanner still gives an empty
 * result with an incomplete note. They also check that the in-use snapshot and a single instant
 * reach every scanner through ScanContext, that offered worktree locations feed the build-folder
 * scanner, and that stopping a stream ends running tools. The later tests use the real scanners on
 * a FakeHome, and cachesOffering runs just the real cleanable step to show what the path rules
 * block.
 */
#include "corvale/scan_engine.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

#include "corvale/cleaner.h"
#include "corvale/files.h"
#include "corvale/shell.h"
#include "corvale/threads.h"
#include "kit/fake_tools.h"
#include "kit/temp_dir.h"
#include "private_mounts.h"
#include "process_probe.h"
#include "unprivileged.h"

using namespace corvale;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Passes `id` twice, an empty string, size 1, Safety::safe and the given action and location; the
// tests below expect id() to read back as the category's name, a colon and this id.
Candidate candidate(Category category, const std::string& id, std::optional<CleanupAction> action,
                    std::optional<fs::path> location) {
    return Candidate(id, category, id, "", 1, std::nullopt, Safety::safe, std::move(action), std::move(location),
                     std::nullopt);
}

// Every scanner answers at once with an empty result of its category.
ScanEngine::Scanners quiet() {
    // cleanable is left unset here; cachesOffering puts the real one in when a test needs it.
    ScanEngine::Scanners s;
    // No paths and known set to true, so nothing counts as in use and no scanner has reason to
    // report doubt.
    s.inUse = [] { return InUse({}, true); };
    // A factory: it takes a category and returns a scanner that captures that category by value,
    // so each field below reports its own category.
    const auto empty = [](Category c) { return [c](const ScanContext&) { return ScanResult(c, {}); }; };
    s.docker = empty(Category::docker);
    s.simulators = empty(Category::simulators);
    s.xcode = empty(Category::xcode);
    s.android = empty(Category::android);
    s.caches = empty(Category::caches);
    s.agents = empty(Category::agents);
    s.trash = empty(Category::trash);
    s.apps = empty(Category::apps);
    // The two model scanners return bare candidate lists rather than a ScanResult; the engine
    // joins them into the single models result.
    s.ollama = [](const ScanContext&) { return std::vector<Candidate>{}; };
    s.modelFolders = s.ollama;
    // The repositories in the ProjectIndex's first member are what the worktrees scanner later
    // receives.
    s.projects = [](const std::vector<fs::path>&) { return ProjectIndex{}; };
    s.worktrees = [](const std::vector<fs::path>&, const ScanContext&) { return ScanResult(Category::worktrees, {}); };
    s.buildFolders = [](const std::vector<BuildFolder>&, const std::vector<fs::path>&, const ScanContext&) {
        return ScanResult(Category::buildFolders, {});
    };
    return s;
}

// Calls next() until it returns an empty optional, which marks the end of the stream; results stay
// in the order they arrived, which ordering tests rely on.
std::vector<ScanResult> drain(ScanStream stream) {
    std::vector<ScanResult> all;
    while (auto r = stream.next()) all.push_back(std::move(*r));
    return all;
}

std::vector<Category> categories(const std::vector<ScanResult>& results) {
    std::vector<Category> c;
    for (const auto& r : results) c.push_back(r.category);
    return c;
}

}  // namespace

// The docker scanner throws, yet the scan must still give all eleven results, with worktrees
// arriving before buildFolders.
TEST(ScanEngine, ElevenResultsOneOfEachWorktreesBeforeBuildFolders) {
    auto s = quiet();
    s.docker = [](const ScanContext&) -> ScanResult { throw std::runtime_error("broken scanner"); };
    // The project task is slow to start, so the others come first.
    s.projects = [](const std::vector<fs::path>&) {
        // The delay lets the independent scanners finish first, so the ordering check really tests
        // that build folders wait for worktrees and not the order the tasks happened to start.
        std::this_thread::sleep_for(50ms);
        return ProjectIndex{};
    };
    const auto results = drain(ScanEngine("/home/u", s).scan(ScanSettings("/home/u")));
    auto seen = categories(results);
    ASSERT_EQ(seen.size(), 11u);
    // Index of a category's first occurrence, or seen.size() if it never arrived.
    const auto at = [&](Category c) { return std::find(seen.begin(), seen.end(), c) - seen.begin(); };
    EXPECT_LT(at(Category::worktrees), at(Category::buildFolders));
    // After sorting, equality with allCategories proves that each category came exactly once; this
    // holds only because allCategories is listed in the order Category sorts by.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, std::vector<Category>(allCategories.begin(), allCategories.end()));
    for (const auto& r : results) {
        if (r.category == Category::docker) {
            EXPECT_TRUE(r.candidates.empty()) << "a throwing scanner gives an empty result";
        }
    }
}

// A scan that lost scanners says it is partial, and says why.
TEST(ScanEngine, ScannersLostToErrorsMakeThePartialScanSaySo) {
    // Two scanners fail in different ways: a filesystem_error carrying errc::too_many_files_open
    // gets its cause named in the note, while a plain runtime_error is only called "an error".
    auto s = quiet();
    s.caches = [](const ScanContext&) -> ScanResult {
        throw fs::filesystem_error("directory iterator cannot open directory", "/home/u/.cache",
                                   std::make_error_code(std::errc::too_many_files_open));
    };
    s.apps = [](const ScanContext&) -> ScanResult { throw std::runtime_error("broken scanner"); };
    // at() below throws if a category never arrived, so this map also checks that the failing
    // scanners still reported.
    std::map<Category, std::optional<std::string>> partial;
    for (const auto& r : drain(ScanEngine("/home/u", s).scan(ScanSettings("/home/u"))))
        partial[r.category] = r.incomplete;
    EXPECT_EQ(partial.at(Category::caches),
              "Part of the scan stopped on too many open files, so it may have missed something.");
    EXPECT_EQ(partial.at(Category::apps),
              "Part of the scan stopped on an error, so it may have missed something.");
    // A scanner that did not throw carries no note.
    EXPECT_EQ(partial.at(Category::xcode), std::nullopt);
}

// A Docker that never answered kept the in-use snapshot from being known: every category the
// in-use test guards says Docker is why it offers nothing that might be in use.
TEST(ScanEngine, ADockerThatDidNotAnswerIsTheReasonGiven) {
    auto s = quiet();
    s.inUse = [] {
        // known is false, so the snapshot is unknown, and dockerSilent marks the docker tool as
        // the cause.
        InUse unknown({"/home/u/a"}, false);
        unknown.dockerSilent = true;
        return unknown;
    };
    const std::string doubt =
        "Docker didn't answer, so Brindlecap couldn't tell what is in use and lists nothing that "
        "might be.";
    for (const auto& r : drain(ScanEngine("/home/u", s).scan(ScanSettings("/home/u")))) {
        // Docker and trash are not guarded by the in-use test, so they must carry no note even
        // when the snapshot is unknown.
        const bool guarded = r.category != Category::docker && r.category != Category::trash;
        EXPECT_EQ(r.incomplete, guarded ? std::optional(doubt) : std::nullopt)
            << rawValue(r.category);
    }
    // The same unknown snapshot without dockerSilent gives no reason at all, so the message hangs
    // on that flag alone.
    s.inUse = [] { return InUse({"/home/u/a"}, false); };
    for (const auto& r : drain(ScanEngine("/home/u", s).scan(ScanSettings("/home/u"))))
        EXPECT_EQ(r.incomplete, std::nullopt) << "no reason to give: " << rawValue(r.category);
}

// Of the four worktree rows, only the ones with both an action and a location ("a" and "c") are
// passed on as folders for the build-folder scanner to skip; "blocked" has no action and "nowhere"
// has no location.
TEST(ScanEngine, BuildFoldersSkipOnlyWorktreesOfferedWithALocation) {
    auto s = quiet();
    std::vector<fs::path> roots, skipped;
    // Captures by reference to check that settings.roots reaches the projects scanner unchanged.
    s.projects = [&](const std::vector<fs::path>& r) {
        roots = r;
        return ProjectIndex{{"/p/repo"}, {}};
    };
    s.worktrees = [](const std::vector<fs::path>& repos, const ScanContext&) {
        EXPECT_EQ(repos, std::vector<fs::path>{"/p/repo"});
        const CleanupAction remove = CleanupAction::RemoveWorktree{"/p/repo", "/w/a"};
        return ScanResult(Category::worktrees,
                          {candidate(Category::worktrees, "a", remove, fs::path("/w/a")),
                           candidate(Category::worktrees, "blocked", std::nullopt, fs::path("/w/blocked")),
                           candidate(Category::worktrees, "nowhere", remove, std::nullopt),
                           candidate(Category::worktrees, "c", remove, fs::path("/w/c"))});
    };
    s.buildFolders = [&](const std::vector<BuildFolder>&, const std::vector<fs::path>& skipping, const ScanContext&) {
        skipped = skipping;
        return ScanResult(Category::buildFolders, {});
    };
    ScanSettings settings("/home/u");
    settings.roots = {"/p", "/q"};
    EXPECT_EQ(drain(ScanEngine("/home/u", s).scan(settings)).size(), 11u);
    EXPECT_EQ(roots, (std::vector<fs::path>{"/p", "/q"}));
    EXPECT_EQ(skipped, (std::vector<fs::path>{"/w/a", "/w/c"}));
}

TEST(ScanEngine, ModelsListOllamaFirstWithoutANote) {
    auto s = quiet();
    // Both model rows have no location, since {} here becomes nullopt.
    const CleanupAction trash = CleanupAction::Trash{{"/m"}};
    s.ollama = [&](const ScanContext&) { return std::vector{candidate(Category::models, "ollama", trash, {})}; };
    s.modelFolders = [&](const ScanContext&) { return std::vector{candidate(Category::models, "studio", trash, {})}; };
    for (const auto& r : drain(ScanEngine("/home/u", s).scan(ScanSettings("/home/u")))) {
        if (r.category != Category::models) continue;
        ASSERT_EQ(r.candidates.size(), 2u);
        EXPECT_EQ(r.candidates[0].id(), "models:ollama");
        EXPECT_EQ(r.candidates[1].id(), "models:studio");
        EXPECT_FALSE(r.note);
    }
}

// The snapshot takes 20 ms and records when it ended; both scanners must see the same c.now, and
// no earlier than that moment, so the engine takes the instant once, after the snapshot.
TEST(ScanEngine, EveryScannerCountsFromOneInstantTakenAfterTheInUseSnapshot) {
    auto s = quiet();
    // Atomic because it is written on the thread that takes the snapshot and read here after the
    // scan.
    std::atomic<double> snapshotTaken{0};
    s.inUse = [&] {
        std::this_thread::sleep_for(20ms);
        snapshotTaken = currentDate();
        return InUse({"/open/file"}, true);
    };
    // The two scanners may run on different threads, so pushes into instants are locked.
    std::mutex lock;
    std::vector<Date> instants;
    s.xcode = [&](const ScanContext& c) {
        EXPECT_TRUE(c.inUse.known);
        // "/open" is the parent of the in-use file "/open/file", so folders is expected to hold
        // the parent folders of in-use paths.
        EXPECT_TRUE(c.inUse.folders.contains("/open"));
        std::lock_guard g(lock);
        instants.push_back(c.now);
        return ScanResult(Category::xcode, {});
    };
    s.android = [&](const ScanContext& c) {
        // The 30 ms delay would give a different now if each scanner took its own instant.
        std::this_thread::sleep_for(30ms);
        std::lock_guard g(lock);
        instants.push_back(c.now);
        return ScanResult(Category::android, {});
    };
    drain(ScanEngine("/home/u", s).scan(ScanSettings("/home/u")));
    ASSERT_EQ(instants.size(), 2u);
    EXPECT_EQ(instants[0], instants[1]);
    EXPECT_GE(instants[0], snapshotTaken.load());
}

// Stopping after the first result cancels the rest: a tool still running is stopped, not waited
// for, and no result arrives afterwards.
TEST(ScanEngine, StoppingAfterTheFirstResultEndsEveryThreadPromptly) {
    testkit::FakeTools fakes;
    // The fake writes its shell's pid and then exec's sleep, so the recorded pid is the sleeping
    // process itself.
    fakes.script("docker", "echo $$ > \"$FAKE_DIR/pid\"; exec sleep 60");
    auto s = quiet();
    s.docker = [](const ScanContext&) {
        // The 120-second time-out is far longer than the test's 10-second limit, so only stop()
        // can end this tool in time.
        Shell::run("docker", {"system", "df"}, 120);
        return ScanResult(Category::docker, {});
    };
    std::atomic<bool> walkStopped{false};
    // Polls stopRequested() every 5 ms; walkStopped shows that the stop reached this thread as
    // well.
    s.projects = [&](const std::vector<fs::path>&) {
        while (!stopRequested()) std::this_thread::sleep_for(5ms);
        walkStopped = true;
        return ProjectIndex{};
    };
    const auto start = std::chrono::steady_clock::now();
    {
        ScanStream stream = ScanEngine("/home/u", s).scan(ScanSettings("/home/u"));
        ASSERT_TRUE(stream.next());
        // Waits at most 200 × 10 ms = 2 s for the fake to write its pid, so stop() lands while the
        // tool is running.
        for (int i = 0; i < 200 && !fs::exists(fakes.folder() / "pid"); ++i) std::this_thread::sleep_for(10ms);
        stream.stop();
        // After stop(), next() gives nothing, even if other scanners had results ready.
        EXPECT_FALSE(stream.next());
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
    EXPECT_TRUE(walkStopped);
    pid_t pid = 0;
    std::ifstream(fakes.folder() / "pid") >> pid;
    ASSERT_GT(pid, 0);
    // The fake's process must be gone once the stream has been torn down, rather than left
    // sleeping.
    EXPECT_FALSE(probe::running(pid));
}

// trash() runs the trash scanner on its own with a known, empty in-use snapshot and settings equal
// to the defaults for the home folder.
TEST(ScanEngine, TrashAloneTreatsNothingAsInUseWithDefaultThresholds) {
    auto s = quiet();
    s.trash = [](const ScanContext& c) {
        EXPECT_TRUE(c.inUse.known);
        EXPECT_TRUE(c.inUse.folders.empty());
        EXPECT_EQ(c.settings, ScanSettings("/home/u"));
        return ScanResult(Category::trash, {candidate(Category::trash, "x", CleanupAction::EmptyTrash{{"/t"}}, {})});
    };
    const auto r = ScanEngine("/home/u", s).trash();
    EXPECT_EQ(r.category, Category::trash);
    EXPECT_EQ(r.candidates.size(), 1u);
}

// With the real scanners, no roots and an empty home, each category still reports, so the count
// stays eleven.
TEST(ScanEngine, RealScannersOnAnEmptyHomeGiveElevenResults) {
    testkit::FakeHome home;
    ScanSettings settings(home.path());
    settings.roots = {};
    const auto results = drain(ScanEngine(home.path()).scan(settings));
    EXPECT_EQ(results.size(), 11u);
}

// A Docker that never answers its `ps`: the real scan offers nothing the in-use test guards, and
// every such row says that Docker is why.
TEST(ScanEngine, RealScannersSayADockerThatNeverAnswersIsWhyNothingIsOffered) {
    testkit::FakeHome home;
    testkit::FakeTools tools;
    // `docker version` fails with "Cannot connect", leaving the real in-use snapshot unable to
    // learn what the containers use.
    tools.answer("docker", {"ps", "-q"}, "", 0, "", 16);
    tools.answer("docker", {"version", "--format", "{{.Server.Version}}"}, "", 1, "Cannot connect");
    // A 50 MB pip cache file that would otherwise be offered; the test expects it withheld along
    // with every other guarded row.
    ASSERT_TRUE(testkit::allocate(home / ".cache/pip/http/wheel.bin", 50'000'000));
    ScanSettings settings(home.path());
    settings.roots = {};
    for (const auto& r : drain(ScanEngine(home.path()).scan(settings))) {
        if (r.category == Category::docker || r.category == Category::trash) continue;
        EXPECT_TRUE(r.candidates.empty()) << rawValue(r.category);
        EXPECT_EQ(
            r.incomplete,
            "Docker didn't answer, so Brindlecap couldn't tell what is in use and lists nothing "
            "that might be.")
            << rawValue(r.category);
    }
}

namespace {

// One scan of `home` whose caches scanner offers `offered` as it stands, with the real last step.
ScanResult cachesOffering(const fs::path& home, const std::vector<Candidate>& offered) {
    // All scanners are quiet except caches, which returns `offered` as given; `offered` is
    // captured by reference, which holds because drain finishes before this function returns.
    auto s = quiet();
    s.cleanable = ScanEngine::Scanners::real().cleanable;
    s.caches = [&](const ScanContext&) { return ScanResult(Category::caches, offered); };
    for (auto& result : drain(ScanEngine(home, s).scan(ScanSettings(home)))) {
        if (result.category == Category::caches) return result;
    }
    // Reached only if the scan gave no caches result.
    return ScanResult(Category::caches, {});
}

// forGood picks a Delete with no owning checkout; otherwise the row moves the folder to the Trash.
Candidate folderRow(const fs::path& path, const fs::path& location, bool forGood = true) {
    return candidate(Category::caches, path.string(),
                     forGood ? CleanupAction(CleanupAction::Delete{{path}, std::nullopt})
                             : CleanupAction(CleanupAction::Trash{{path}}),
                     location);
}

}  // namespace

// What the path rules will always refuse is not offered: a cache reached through a link out of the
// home folder is shown blocked with the cleaner's own words.
TEST(ScanEngine, WhatThePathRulesRefuseIsShownBlocked) {
    testkit::FakeHome home;
    testkit::TempDir elsewhere;
    elsewhere.folder("cache/pip");
    // .cache is a link into a folder outside the home, so the pip cache path resolves outside it.
    home.link(".cache", elsewhere / "cache");
    const fs::path modules = home.folder("Projects/app/node_modules");
    const fs::path pip = home / ".cache/pip";
    // Three rows: the pip cache through the link is refused, node_modules inside a project is
    // allowed, and a folder under Documents is refused as protected.
    const auto result = cachesOffering(
        home.path(), {folderRow(pip, pip), folderRow(modules, home / "Projects/app"),
                      folderRow(home.folder("Documents/old"), home / "Documents/old", false)});
    ASSERT_EQ(result.candidates.size(), 3u);
    EXPECT_EQ(result.candidates[0].safety(), Safety::blocked);
    // A blocked row loses its action, so nothing can act on it.
    EXPECT_FALSE(result.candidates[0].action());
    EXPECT_EQ(result.candidates[0].id(), "caches:" + pip.string());
    // The reason names the resolved target, not the path through the link.
    EXPECT_EQ(result.candidates[0].reason(),
              (elsewhere / "cache/pip").string() + " is outside your home folder.");
    EXPECT_EQ(result.candidates[1].safety(), Safety::safe);
    EXPECT_EQ(result.candidates[2].reason(), "Documents is protected.");
}

// A bind mount keeps the device number: a folder with one inside is not offered, and the cleaner
// refuses it too, rather than carry the mount into the Trash.
TEST(ScanEngine, AFolderWithADiskMountedInsideIsNotOffered) {
    // Skips, giving the reason, where this process cannot get private mounts.
    if (const auto reason = testkit::privateMounts()) GTEST_SKIP() << *reason;
    testkit::FakeHome home;
    testkit::TempDir disk;
    disk.file("precious.txt", "only copy");
    const fs::path checkout = home.folder("Projects/app");
    const fs::path modules =
        home.file("Projects/app/node_modules/dep/index.js", "x").parent_path().parent_path();
    // Bind-mounts the temporary disk at node_modules/rootbind, inside the folder that is about to
    // be offered.
    const testkit::Mount mount(disk.path().c_str(), modules / "rootbind", nullptr, MS_BIND);
    // errno still holds the error from the failed mount call.
    if (!mount.mounted) GTEST_SKIP() << "can't mount here: " << std::strerror(errno);
    // As the build-folder scanner offers it: the checkout owns the folder.
    const Candidate row = candidate(Category::caches, checkout.string(),
                                    CleanupAction::Delete{{modules}, checkout}, checkout);
    const auto result = cachesOffering(home.path(), {row});
    ASSERT_EQ(result.candidates.size(), 1u);
    EXPECT_EQ(result.candidates[0].safety(), Safety::blocked);
    EXPECT_EQ(result.candidates[0].reason(),
              "Another disk is mounted inside it: node_modules/rootbind.");

    // The cleaner gets a trash folder under .local/share and an empty, known in-use snapshot, so
    // only the mount check can refuse the row.
    const Cleaner cleaner(home.path(), ScanSettings(home.path()),
                          Cleaner::trashIn(home / ".local/share"), [] { return InUse({}, true); });
    EXPECT_EQ(cleaner.run({row}).outcomes.at(0).problem,
              "Another disk is mounted inside it: node_modules/rootbind.");
    // Both the file on the mounted disk and the folder's own file survive the refused run.
    EXPECT_EQ(readFile(modules / "rootbind/precious.txt"), "only copy");
    EXPECT_TRUE(fs::exists(modules / "dep/index.js"));
}

// A scan that the system refuses a thread ends at once and says so; one that ran whole says nothing.
TEST(ScanEngine, AScanWithoutThreadsEndsAndSaysWhy) {
    // A whole scan drained to its end has no failure.
    ScanStream whole = ScanEngine("/home/u", quiet()).scan(ScanSettings("/home/u"));
    while (whole.next()) {
    }
    EXPECT_FALSE(whole.failure());

    // Runs the scan in a separate process where thread creation is refused; the exit code tells
    // the outcome: 0 as expected, 2 if a result came, 3 if the failure was not scanRefused.
    const auto check = testkit::runUnprivileged(
        [] {
            ScanStream stream = ScanEngine("/home/u", quiet()).scan(ScanSettings("/home/u"));
            if (stream.next()) return 2;
            return stream.failure() == std::string(scanRefused) ? 0 : 3;
        },
        {}, true);
    // No code means the check could not run here, and check.why says why.
    if (!check.code) GTEST_SKIP() << check.why;
    EXPECT_EQ(*check.code, 0) << "2: a result came; 3: the failure was not said";
}
