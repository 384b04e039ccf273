/*
 * Drives Cleaner through each kind of cleanup action, using fake command-line tools and real
 * temporary git repositories, and checks each outcome's problem, freed bytes and notes along with
 * the exact tool calls made. Most cases build a fresh Fixture, so the home folder and the recorded
 * calls start empty each time. Fixture::problem wraps a single action in a bare candidate and runs
 * it alone. The worktree tests build on WorktreeFixture, change the worktree, and then compare a
 * fresh scan with what the cleaner decides at removal time. Tests that need mounts or an
 * unprivileged child skip themselves when the machine can't provide one.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <numeric>

#include "corvale/cleaner.h"
#include "corvale/files.h"
#include "corvale/paths.h"
#include "corvale/worktree_scanner.h"
#include "kit/fake_tools.h"
#include "kit/git_repo.h"
#include "kit/temp_dir.h"
#include "private_mounts.h"
#include "unprivileged.h"

using namespace corvale;
namespace fs = std::filesystem;
using testkit::FakeHome;
using testkit::FakeTools;
using Args = std::vector<std::vector<std::string>>;

namespace {

using A = CleanupAction;

// Builds a candidate whose only meaningful parts are the action and the safety. The other
// arguments are placeholders and it has no location, so an action that needs the path a scan found
// (such as an Ollama manifest) has nothing to check through it.
Candidate candidate(CleanupAction action, Safety safety = Safety::review) {
    return Candidate("x", Category::docker, "x", "", 0, std::nullopt, safety, std::move(action), std::nullopt,
                     std::nullopt);
}

// Members are initialised in declaration order, so home must come before cleaner, which reads
// home.path(). The cleaner trashes under the home's .local/share, and its last argument is a fixed
// InUse built from an empty list.
struct Fixture {
    FakeHome home;
    FakeTools tools;
    Cleaner cleaner{home.path(), ScanSettings(home.path()), Cleaner::trashIn(home / ".local/share"),
                    [] { return InUse({}, true); }};

    // Runs the one action on its own and returns only the first outcome's problem, where
    // std::nullopt means it succeeded. at() throws instead of reading past an empty outcome list.
    std::optional<std::string> problem(CleanupAction action) const {
        return cleaner.run({candidate(std::move(action))}).outcomes.at(0).problem;
    }
};

// A ps listing with a row for llama3:70b. Only the 70b case is refused as loaded; the 8b case with
// this listing still runs, because its name isn't in it.
const std::string loaded =
    "NAME          ID              SIZE      PROCESSOR    UNTIL\n"
    "llama3:70b    365c0bd3c000    5.4 GB    100% GPU     4 minutes from now\n";
// The fake docker answers only an argument list that matches word for word, so this string must
// equal what the cleaner passes to volume inspect.
const std::string volumesIn = "{{.Name}}\t{{.CreatedAt}}";
// The full colima command line for a trim, compared against recorded calls in
// ColimaTrimsOnceAfterDockerRemovals.
const std::string trimArgs[] = {"ssh", "--", "sudo", "fstrim", "-a"};

}  // namespace

// The model's command runs only when Ollama runs and doesn't hold it loaded, and its removal counts
// only once the manifest the scan found is gone: an `ollama` whose server keeps its models
// elsewhere removes that copy instead.
TEST(CleanupActions, OllamaModelsGoThroughOllama) {
    // A ps listing with a header and no rows: nothing is loaded.
    const std::string idle = "NAME    ID    SIZE    PROCESSOR    UNTIL\n";
    // Deletes the manifest the script was given, so the scanned copy really goes.
    const std::string here = "rm -f \"$MANIFEST\"; echo \"deleted '$2'\"";
    // Reports success but leaves the manifest, so only the cleaner's own check afterwards can
    // catch it.
    const std::string elsewhere = "echo \"deleted '$2'\"";
    // Fails with a message on stderr, which the cleaner passes on word for word as the problem.
    const std::string missing = "echo \"Error: model '$2' not found\" >&2; exit 1";
    // Each case holds the model name, the ps output and its exit status, the body run for rm, the
    // expected problem (std::nullopt when the removal counts), and the exact ollama calls. An
    // empty call list means the name was refused before ollama ran.
    const struct {
        std::string name;
        std::string ps;
        int psStatus;
        std::string rm;
        std::optional<std::string> problem;
        Args calls;
    } cases[] = {
        {"llama3:8b", idle, 0, here, std::nullopt, {{"ps"}, {"rm", "llama3:8b"}}},
        {"llama3:8b", loaded, 0, here, std::nullopt, {{"ps"}, {"rm", "llama3:8b"}}},
        {"llama3:8b",
         idle,
         0,
         elsewhere,
         "llama3:8b is still in ~/.ollama/models: the Ollama server that removed it keeps its "
         "models elsewhere.",
         {{"ps"}, {"rm", "llama3:8b"}}},
        {"llama3:8b",
         idle,
         0,
         missing,
         "Error: model 'llama3:8b' not found",
         {{"ps"}, {"rm", "llama3:8b"}}},
        {"llama3:70b", loaded, 0, here, "llama3:70b is loaded in Ollama right now.", {{"ps"}}},
        {"llama3:8b",
         "",
         1,
         here,
         "Ollama isn't running. Open it and try again; Brindlecap doesn't start it.",
         {{"ps"}}},
        {"-rf",
         "",
         0,
         here,
         "Brindlecap won't pass \"-rf\" to ollama, since it reads as an option.",
         {}},
    };
    // A fresh Fixture per case, so the manifest exists again and the recorded calls restart.
    for (const auto& c : cases) {
        Fixture f;
        // The manifest is always the 8b one. The 70b and "-rf" cases stop before rm, so its path
        // only matters where rm runs.
        const fs::path manifest =
            f.home.file(".ollama/models/manifests/registry.ollama.ai/library/llama3/8b", "{}");
        f.home.file("ps.out", c.ps);
        // The fake ollama switches on $1. For ps it prints the stored listing and exits with the
        // case's status; for rm it runs the case's body with $2 as the model name. MANIFEST is
        // single-quoted into the script so that rm can delete the real file.
        f.tools.script("ollama",
                       "MANIFEST='" + manifest.string() + "'\ncase \"$1\" in\n  ps) cat '" +
                           (f.home / "ps.out").string() + "'; exit " + std::to_string(c.psStatus) +
                           " ;;\n  rm) " + c.rm + " ;;\nesac");
        // Gives a size of 5'000'000'000 and passes the manifest as the location that is checked
        // after rm reports success.
        const Candidate model("m", Category::models, c.name, "", 5'000'000'000, std::nullopt,
                              Safety::review, A::RemoveOllamaModel{c.name}, manifest, std::nullopt);
        const auto outcome = f.cleaner.run({model}).outcomes.at(0);
        EXPECT_EQ(outcome.problem, c.problem) << c.name << " " << c.rm;
        // The manifest survives exactly when a problem is expected. That includes the "elsewhere"
        // case, where rm claims success but the file stays.
        EXPECT_EQ(fs::exists(manifest), c.problem.has_value()) << c.name << " " << c.rm;
        EXPECT_EQ(f.tools.calls("ollama"), c.calls) << c.name << " " << c.rm;
    }
    // Any ollama call would get the idle listing, yet a candidate built without a location must be
    // refused before ollama runs at all.
    Fixture f;
    f.tools.fallback("ollama", idle);
    EXPECT_EQ(f.problem(A::RemoveOllamaModel{"llama3:8b"}),
              "Brindlecap doesn't know where llama3:8b lies.")
        << "without the manifest the scan found nothing can be checked";
    EXPECT_TRUE(f.tools.calls("ollama").empty());
    // Runs only when Shell::find finds no ollama. This Cleaner has no FakeTools and takes its
    // default in-use argument, so it must report the tool as missing rather than fail inside a
    // run.
    if (!Shell::find("ollama")) {
        FakeHome home;
        const Cleaner cleaner(home.path(), ScanSettings(home.path()), Cleaner::trashIn(home / "share"));
        const Candidate model("m", Category::models, "llama3:8b", "", 0, std::nullopt,
                              Safety::review, A::RemoveOllamaModel{"llama3:8b"}, home / "manifest",
                              std::nullopt);
        EXPECT_EQ(cleaner.run({model}).outcomes[0].problem, "Ollama isn't installed any more.");
    }
}

// A prune counts what Docker says it reclaimed; one that removed nothing is kept and says why.
TEST(CleanupActions, DockerPrunesCountWhatTheyReclaimed) {
    // The expected problem when an image prune reports 0B or prints nothing, since the filter
    // keeps anything younger than two days.
    const std::string images = "Docker removed nothing: it keeps images made in the last 2 days.";
    const std::string cache =
        "Docker removed nothing: it keeps build cache used in the last 2 days.";
    // freed is std::nullopt whenever a problem is expected. A prune that printed no total still
    // counts as a success with 0 freed, plus a note.
    const struct {
        std::string what;
        CleanupAction action;
        std::string out;
        int status;
        std::optional<std::string> problem;
        std::optional<std::int64_t> freed;
        std::optional<std::string> note;
    } cases[] = {
        {"images", A::DockerImages{},
         "Deleted Images:\nuntagged: web:old\nTotal reclaimed space: 120.5MB\n", 0, std::nullopt,
         120'500'000, std::nullopt},
        {"images, all younger", A::DockerImages{}, "Total reclaimed space: 0B\n", 0, images,
         std::nullopt, std::nullopt},
        {"build cache", A::DockerBuildCache{},
         "Deleted build cache objects:\nk2x\nTotal reclaimed space: 1.2GB\n", 0, std::nullopt,
         1'200'000'000, std::nullopt},
        {"build cache, buildx", A::DockerBuildCache{},
         "ID\tRECLAIMABLE\tSIZE\tLAST ACCESSED\nk2x\ttrue\t380MB\t3 days ago\nTotal:\t\t380MB\n", 0,
         std::nullopt, 380'000'000, std::nullopt},
        {"build cache, buildx, all recent", A::DockerBuildCache{}, "Total:\t0B\n", 0, cache,
         std::nullopt, std::nullopt},
        {"images, Podman", A::DockerImages{}, "sha256:0c3d6a9b1f2e\nsha256:5f1e2d3c4b5a\n", 0,
         std::nullopt, 0, "Docker didn't say how much space that freed."},
        {"images, Podman, all younger", A::DockerImages{}, "", 0, images, std::nullopt,
         std::nullopt},
        {"failed", A::DockerImages{}, "", 1, "Cannot connect to the Docker daemon", std::nullopt,
         std::nullopt},
    };
    // Every docker call gets the same output. A non-zero status also writes the daemon message to
    // stderr, and that message becomes the problem.
    for (const auto& c : cases) {
        Fixture f;
        f.tools.fallback("docker", c.out, c.status,
                         c.status ? "Cannot connect to the Docker daemon" : "");
        // colima status fails, so no trim follows a successful prune and no Colima note can appear
        // in these cases.
        f.tools.fallback("colima", "", 1);
        const auto outcome = f.cleaner.run({candidate(c.action)}).outcomes.at(0);
        EXPECT_EQ(outcome.problem, c.problem) << c.what;
        // Sizes use decimal units: "120.5MB" becomes 120'500'000, "1.2GB" becomes 1'200'000'000,
        // and buildx's "Total:\t\t380MB" becomes 380'000'000.
        EXPECT_EQ(outcome.freed, c.freed) << c.what;
        EXPECT_EQ(outcome.note, c.note) << c.what;
    }
}

TEST(CleanupActions, DockerVolumesStillUnusedAreRemoved) {
    Fixture f;
    // At removal time only db-data, logs and other are dangling, so cache has been reclaimed since
    // the scan.
    f.tools.answer("docker", {"volume", "ls", "-q", "-f", "dangling=true"}, "db-data\nlogs\nother\n");
    f.tools.answer("docker", {"volume", "inspect", "--format", volumesIn, "db-data", "logs", "other"},
                   "db-data\t2024-05-01T12:34:56Z\nlogs\t2024-05-01T12:34:56Z\nother\t2024-05-01T12:34:56Z\n");
    // rm is answered only for the requested names that are still dangling, in the order they were
    // requested; other still dangles but was never requested.
    f.tools.answer("docker", {"volume", "rm", "db-data", "logs"}, "db-data\nlogs\n");
    f.tools.fallback("colima", "", 1);

    // db-data, cache and logs are requested, and the last call must remove db-data and logs alone.
    EXPECT_EQ(f.problem(A::DockerVolumes{{"db-data", "cache", "logs"}}), std::nullopt);
    EXPECT_EQ(f.tools.calls("docker").back(), (std::vector<std::string>{"volume", "rm", "db-data", "logs"}));
    // Neither cache nor web is dangling, so the action reports that nothing is left to remove.
    EXPECT_EQ(f.problem(A::DockerVolumes{{"cache", "web"}}), "Already gone, or in use again.");
    // A name starting with "-" refuses the whole action before any docker call, even when it sits
    // beside a valid name, so the call count doesn't change.
    const auto before = f.tools.calls("docker").size();
    EXPECT_EQ(f.problem(A::DockerVolumes{{"logs", "-f"}}),
              "Brindlecap won't pass \"-f\" to docker, since it reads as an option.");
    EXPECT_EQ(f.tools.calls("docker").size(), before);
}

TEST(CleanupActions, SimulatorsAreErasedOnlyWhenShutDown) {
    // AAAA is shut down and BBBB is booted; no other device is listed.
    const std::string list = R"({"devices":{"rt":[
        {"udid":"AAAA","name":"iPhone","state":"Shutdown"},
        {"udid":"BBBB","name":"iPad","state":"Booted"}]}})";
    // Covers a booted device, a device missing from the list, an unreadable list and an
    // option-like udid. Every refusal except the last shares one message.
    for (const auto& [udid, listed, problem] : std::vector<std::tuple<std::string, std::string, std::optional<std::string>>>{
             {"AAAA", list, std::nullopt},
             {"BBBB", list, "The simulator is running or no longer exists."},
             {"CCCC", list, "The simulator is running or no longer exists."},
             {"AAAA", "xcrun: error: unable to find utility", "The simulator is running or no longer exists."},
             {"-AAAA", list, "Brindlecap won't pass \"-AAAA\" to xcrun, since it reads as an option."},
         }) {
        Fixture f;
        f.tools.answer("xcrun", {"simctl", "list", "devices", "-j"}, listed);
        // Erase is answered only for AAAA, the one case expected to succeed.
        f.tools.answer("xcrun", {"simctl", "erase", "AAAA"}, "");
        EXPECT_EQ(f.problem(A::EraseSimulator{udid}), problem) << udid;
        // An erase ran when the last xcrun call has "erase" as its second word. The emptiness
        // check covers the option-like case, which makes no call at all.
        const bool erased = !f.tools.calls("xcrun").empty() && f.tools.calls("xcrun").back()[1] == "erase";
        EXPECT_EQ(erased, !problem) << udid;
    }
}

TEST(CleanupActions, RunTheirExactCommands) {
    Fixture f;
    f.tools.fallback("xcrun", "");
    f.tools.answer("docker", {"image", "prune", "-a", "-f", "--filter", "until=48h"}, "Total reclaimed space: 1GB\n");
    f.tools.answer("docker", {"builder", "prune", "-a", "-f", "--filter", "until=48h"}, "", 1,
                   "ERROR: Cannot connect to the Docker daemon");
    f.tools.fallback("colima", "", 1);

    // The recorded xcrun calls show that DeleteSimulator and DeleteRuntime run their command
    // directly, with no device list read first, unlike EraseSimulator.
    EXPECT_EQ(f.problem(A::DeleteSimulator{"AAAA"}), std::nullopt);
    EXPECT_EQ(f.problem(A::DeleteRuntime{"0E1F2A3B"}), std::nullopt);
    EXPECT_EQ(f.problem(A::DeleteRuntime{"--all"}),
              "Brindlecap won't pass \"--all\" to xcrun, since it reads as an option.");
    EXPECT_EQ(f.problem(A::DockerImages{}), std::nullopt);
    // A failed prune's stderr becomes the problem as it stands.
    EXPECT_EQ(f.problem(A::DockerBuildCache{}), "ERROR: Cannot connect to the Docker daemon");
    EXPECT_EQ(f.tools.calls("xcrun"), (Args{{"simctl", "delete", "AAAA"}, {"simctl", "runtime", "delete", "0E1F2A3B"}}));
    // The docker calls pin both prunes to -a -f with until=48h, in the order they were run.
    EXPECT_EQ(f.tools.calls("docker"), (Args{{"image", "prune", "-a", "-f", "--filter", "until=48h"},
                                             {"builder", "prune", "-a", "-f", "--filter", "until=48h"}}));
}

TEST(CleanupActions, ColimaTrimsOnceAfterDockerRemovals) {
    // The build-cache prune fails in every case, so cache stands for a Docker removal that freed
    // nothing. Its safe rating doesn't change that.
    const Candidate images = candidate(A::DockerImages{});
    const Candidate cache = candidate(A::DockerBuildCache{}, Safety::safe);
    const Candidate colima = candidate(A::ReturnColimaSpace{}, Safety::safe);
    const std::vector<std::string> trim(std::begin(trimArgs), std::end(trimArgs));
    const std::string note = "Docker is cleaned up, but Colima hasn't given the space back to this computer yet.";
    const struct {
        std::string what;
        std::vector<Candidate> candidates;
        // These are the exit statuses given to colima status and to the trim; a failed trim also
        // writes "fstrim: failed" to stderr.
        int statusStatus, trimStatus;
        Args calls;
        std::vector<std::string> notes;
    } cases[] = {
        {"running, trimmed", {images}, 0, 0, {{"status"}, trim}, {}},
        {"running, trim fails", {images}, 0, 1, {{"status"}, trim}, {note}},
        {"stopped", {images}, 1, 0, {{"status"}}, {}},
        {"failed Docker removal", {cache}, 0, 0, {}, {}},
        {"one failed, one cleaned", {cache, images}, 0, 0, {{"status"}, trim}, {}},
        // The row's own trim waits for the removals after it and serves them too; its failure gives
        // the note only while Colima runs.
        {"with the Colima row", {cache, colima, images}, 0, 0, {trim}, {}},
        {"with the Colima row, trim fails", {colima, images}, 0, 1, {trim, {"status"}}, {note}},
        {"with the Colima row, Colima stopped", {colima, images}, 1, 1, {trim, {"status"}}, {}},
        {"the Colima row after the removals", {images, colima}, 0, 0, {trim}, {}},
        {"the Colima row alone", {colima}, 0, 0, {trim}, {}},
        {"the Colima row alone, trim fails", {colima}, 0, 1, {trim}, {}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.tools.answer("docker", {"image", "prune", "-a", "-f", "--filter", "until=48h"},
                       "Total reclaimed space: 1GB\n");
        f.tools.answer("docker", {"builder", "prune", "-a", "-f", "--filter", "until=48h"}, "", 1, "daemon gone");
        f.tools.answer("colima", {"status"}, "", c.statusStatus);
        f.tools.answer("colima", trim, "", c.trimStatus, c.trimStatus ? "fstrim: failed" : "");
        std::vector<std::size_t> order;
        // The callback records the index of each candidate as it is reported.
        const auto report = f.cleaner.run(c.candidates, [&](std::size_t i, const Candidate&) { order.push_back(i); });
        EXPECT_EQ(f.tools.calls("colima"), c.calls) << c.what;
        EXPECT_EQ(report.notes, c.notes) << c.what;
        EXPECT_EQ(report.outcomes.size(), c.candidates.size()) << c.what;
        std::vector<std::size_t> inOrder(c.candidates.size());
        std::iota(inOrder.begin(), inOrder.end(), 0);
        // A Colima row's trim waits for the removals listed after it, yet each candidate is still
        // reported once, in list order.
        EXPECT_EQ(order, inOrder) << c.what;
        for (std::size_t i = 0; i < c.candidates.size(); ++i) {
            // The Colima row's own outcome carries the trim's stderr whenever the trim fails, even
            // when the row is alone or Colima is stopped.
            if (c.candidates[i].action()->is<A::ReturnColimaSpace>()) {
                EXPECT_EQ(report.outcomes[i].problem, c.trimStatus ? std::optional<std::string>("fstrim: failed")
                                                                   : std::nullopt)
                    << c.what;
            }
        }
    }
}

TEST(CleanupActions, WorktreesAreJudgedAgainBeforeGitRemovesThem) {
    FakeHome home;
    const testkit::GitRepo repo(home / "Projects/app");
    // The root commit ignores node_modules, so only notes.txt added later makes the dirty worktree
    // unclean.
    repo.commit("first", {{"README", "x"}, {".gitignore", "node_modules/\n"}});
    const fs::path merged = home / "Projects/app-merged";
    const fs::path dirty = home / "Projects/app-dirty";
    const fs::path linked = home / "Projects/app-linked";
    repo.addWorktree(merged, "merged");
    repo.addWorktree(dirty, "dirty");
    repo.addWorktree(linked, "linked");
    home.file("Projects/app-dirty/notes.txt", "work in progress");
    // via-link is a symlink to linked, and removing through it must remove the real worktree.
    home.link("Projects/via-link", linked);
    ScanSettings settings(home.path());
    // An idle limit of 0 days means no worktree is kept for having been used recently.
    settings.worktreeIdleDays = 0;
    const Cleaner cleaner(home.path(), settings, Cleaner::trashIn(home / ".local/share"),
                          [] { return InUse({}, true); });
    const auto worktree = [&](const fs::path& path, Safety shown) {
        return Candidate(path.string(), Category::worktrees, path.filename().string(), "", 0, std::nullopt, shown,
                         A::RemoveWorktree{repo.path(), path}, path, std::nullopt);
    };

    // Order matters here: the fourth row names merged again after the first has removed it.
    const auto report = cleaner.run({
        worktree(merged, Safety::review),  // now judged safe: milder, so it goes
        worktree(dirty, Safety::safe),     // now has uncommitted work
        worktree(home / "Projects/via-link", Safety::review),
        worktree(merged, Safety::review),  // already gone
        worktree(home / "Projects/app", Safety::review),
    });
    EXPECT_EQ(report.outcomes[0].problem, std::nullopt);
    EXPECT_EQ(report.outcomes[1].problem, "Has uncommitted work.");
    EXPECT_EQ(report.outcomes[2].problem, std::nullopt);
    EXPECT_EQ(report.outcomes[3].problem, "Git no longer knows this worktree.");
    // The main checkout at Projects/app is not treated as a removable worktree, so it gets the
    // same answer as one git has forgotten.
    EXPECT_EQ(report.outcomes[4].problem, "Git no longer knows this worktree.");

    EXPECT_FALSE(fs::exists(merged));
    EXPECT_FALSE(fs::exists(linked));
    EXPECT_TRUE(fs::exists(dirty / "notes.txt"));
    // git prints a branch that isn't checked out with two leading spaces, so "  merged\n" means
    // the branch survived its worktree.
    EXPECT_EQ(repo.git({"branch", "--list", "merged"}).text(), "  merged\n");  // the branch stays
}

// A worktree shown as safe, with a cleaner that finds nothing open and takes any worktree idle.
struct WorktreeFixture {
    FakeHome home;
    testkit::GitRepo repo{home / "code/app"};
    fs::path worktree = home / "code/app-wt";
    // Runs after home is built, since members are initialised in declaration order, and again sets
    // the idle limit to 0 days.
    ScanSettings settings = [this] {
        ScanSettings s(home.path());
        s.worktreeIdleDays = 0;
        return s;
    }();
    Cleaner cleaner{home.path(), settings, Cleaner::trashIn(home / ".local/share"), [] { return InUse({}, true); }};
    // As a scan showed it.
    Candidate shown{worktree.string(), Category::worktrees, "app-wt", "", 0, std::nullopt, Safety::safe,
                    A::RemoveWorktree{repo.path(), worktree}, worktree, std::nullopt};

    // Creates the repository contents and the worktree before any test changes them. The default
    // shown candidate is then rebuilt with the requested safety.
    explicit WorktreeFixture(Safety safety = Safety::safe) {
        // dist, build, vendor and .env* are ignored, so each change the tests make lies where a
        // plain git status won't show it.
        repo.commit("init", {{".gitignore", "dist/\nbuild/\nvendor/\n.env*\n"}, {"index.js", "x"}});
        repo.addWorktree(worktree, "feature/done");
        // An ignored build file whose survival shows that nothing of the worktree was deleted.
        home.file("code/app-wt/dist/bundle.js", "x");
        shown = Candidate(worktree.string(), Category::worktrees, "app-wt", "", 0, std::nullopt, safety,
                          A::RemoveWorktree{repo.path(), worktree}, worktree, std::nullopt);
    }
    std::optional<std::string> clean() const { return cleaner.run({shown}).outcomes.at(0).problem; }
    // True only while list reports exactly one entry; the tests read false as git having forgotten
    // the worktree.
    bool gitKnowsIt() const { return WorktreeScanner::list(repo.path()).size() == 1; }
};

// Git reports an ignored folder as one path: what lies inside it is looked at again, with the same
// code that judged it, before git removes the worktree for good.
TEST(CleanupActions, AWorktreeThatGainedWhatCanNotComeBackStays) {
    const struct {
        std::string what;
        std::function<void(const WorktreeFixture&)> change;
        std::string problem;
    } cases[] = {
        {"keys copied into an ignored build folder",
         [](const WorktreeFixture& f) {
             // Matches .env* inside ignored dist, so git sees only the folder and not this file.
             f.home.file("code/app-wt/dist/.env.production", "AWS_SECRET_ACCESS_KEY=abc");
         },
         "Holds files that aren't in git: dist/.env.production."},
        {"a repository of its own in vendor, with a commit and a stash",
         [](const WorktreeFixture& f) {
             // A nested repository with a second commit, whose uncommitted edit is then stashed,
             // so its work exists only in that repository.
             const testkit::GitRepo lib(f.worktree / "vendor/acme-lib");
             lib.commit("init", {{"lib.c", "int a;"}});
             lib.commit("local fix", {{"lib.c", "int b;"}});
             f.home.file("code/app-wt/vendor/acme-lib/lib.c", "int c;");
             lib.git({"stash"});
         },
         "Holds another git repository: vendor/acme-lib."},
        {"an edit git was told not to look at",
         [](const WorktreeFixture& f) {
             // skip-worktree hides the later edit from git status.
             testkit::GitRepo(f.worktree).git({"update-index", "--skip-worktree", "index.js"});
             f.home.file("code/app-wt/index.js", "edited");
         },
         "Has changes git doesn't show: index.js."},
        {"a commit left on no branch",
         [](const WorktreeFixture& f) {
             const testkit::GitRepo inside(f.worktree);
             // Commits on a detached HEAD and then returns to the branch, leaving that commit on
             // no branch.
             inside.git({"checkout", "-q", "--detach"});
             inside.commit("left behind", {{"lost.txt", "x"}});
             inside.git({"checkout", "-q", "feature/done"});
         },
         "Has commits without a branch."},
        {"another worktree in an ignored folder",
         [](const WorktreeFixture& f) { f.repo.addWorktree(f.worktree / "dist/inner", "inner"); },
         "Holds another git repository: dist/inner."},
        {"a submodule checked out",
         [](const WorktreeFixture& f) {
             const testkit::GitRepo lib(f.home / "lib");
             lib.commit("lib", {{"lib.c", "int a;"}});
             const testkit::GitRepo inside(f.worktree);
             // git won't clone a submodule over the file protocol unless protocol.file.allow is
             // set to always.
             inside.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q",
                         lib.path().string(), "lib"});
             inside.git({"commit", "-q", "-m", "lib"});
         },
         "Holds a submodule, which git won't remove with it."},
    };
    for (const auto& c : cases) {
        const WorktreeFixture f;
        c.change(f);
        // Builds the same kind of context a scan uses, with the current date and the same empty
        // in-use list.
        const ScanContext context{f.home.path(), f.settings, InUse({}, true), currentDate()};
        const auto scanned = WorktreeScanner::scan({f.repo.path()}, context).candidates;
        const auto row = std::find_if(scanned.begin(), scanned.end(), [&](const Candidate& c) {
            return c.location() == f.worktree;
        });
        ASSERT_NE(row, scanned.end()) << c.what;
        // A fresh scan must block the worktree with the very message that the cleaner gives at
        // removal time.
        EXPECT_EQ(row->safety(), Safety::blocked) << c.what;
        EXPECT_EQ(row->reason(), c.problem) << c.what;

        // The blocked row is refused outright, while the row shown as safe is judged again and
        // refused for the same reason.
        const auto report = f.cleaner.run({*row, f.shown});
        EXPECT_EQ(report.outcomes[0].problem, "This stays.") << c.what;
        EXPECT_EQ(report.outcomes[1].problem, c.problem) << c.what;
        EXPECT_TRUE(fs::exists(f.worktree / "dist/bundle.js")) << c.what;
        // Git still lists the worktree, so nothing was removed partway.
        EXPECT_FALSE(WorktreeScanner::list(f.repo.path()).empty()) << c.what;
    }
}

// What the path rules refuse is refused for what git deletes too, however it was shown.
TEST(CleanupActions, AWorktreeWhereNothingIsCleanedStays) {
    const WorktreeFixture f;
    const fs::path documents = f.home / "Documents/wt-docs";
    // A worktree under Documents, holding an ignored file that exists nowhere else.
    f.repo.addWorktree(documents, "docs");
    f.home.file("Documents/wt-docs/build/thesis-notes.txt", "only copy");
    const Candidate shown(documents.string(), Category::worktrees, "wt-docs", "", 0, std::nullopt,
                          Safety::safe, A::RemoveWorktree{f.repo.path(), documents}, documents,
                          std::nullopt);
    // Shown as safe, it is still refused, because the path rules protect Documents.
    EXPECT_EQ(f.cleaner.run({shown}).outcomes.at(0).problem, "Documents is protected.");
    EXPECT_EQ(readFile(documents / "build/thesis-notes.txt"), "only copy");
}

// Git would delete what lies on the mounted disk and then fail at the mount point.
TEST(CleanupActions, AWorktreeWithADiskMountedInsideStays) {
    // The test skips when private mounts aren't available, since the bind mount below needs them.
    if (const auto reason = testkit::privateMounts()) GTEST_SKIP() << *reason;
    const WorktreeFixture f;
    const fs::path data = f.home.file("data/precious.txt", "only copy").parent_path();
    // Bind-mounts data over the worktree's ignored build folder.
    const testkit::Mount mount(data.c_str(), f.worktree / "build", nullptr, MS_BIND);
    // errno still holds the mount failure here, so the skip message names its cause.
    if (!mount.mounted) GTEST_SKIP() << "can't mount here: " << std::strerror(errno);
    EXPECT_EQ(f.clean(), "Another disk is mounted inside it: build.");
    EXPECT_EQ(readFile(data / "precious.txt"), "only copy");
    // The cleaner refused before git ran, so the mounted file survives and the worktree stays
    // registered.
    EXPECT_TRUE(f.gitKnowsIt());
}

// A folder its owner can't read stops git halfway, after it has forgotten the worktree: the
// outcome says so and what is left. Root reads everything, so this runs as a normal user.
TEST(CleanupActions, AWorktreeGitRemovesOnlyInPartIsReportedWithWhatIsLeft) {
    const WorktreeFixture f(Safety::review);  // shown to be checked first: it couldn't all be read
    f.home.file("code/app-wt/notes/private/notes.txt", "notes");
    const fs::path shut = f.worktree / "notes/private";
    // An empty folder used as HOME for the unprivileged child.
    const fs::path home = f.home.folder("nobody");
    const auto child = testkit::runUnprivileged(
        [&] {
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
            // When the folder can't be closed to this user, its mode is restored and
            // readsClosedFolders is returned instead of a verdict.
            if (!testkit::closeFolder(shut)) {
                ::chmod(shut.c_str(), 0755);
                return testkit::readsClosedFolders;
            }
            // The mode is restored right after cleaning, so the parent can read notes.txt
            // afterwards.
            const auto problem = f.clean();
            ::chmod(shut.c_str(), 0755);
            // Git stops at the first folder it can't empty, in the order the folder lists them.
            const bool right = problem && problem->starts_with("Git removed only part of it; still there: ");
            if (!right) std::cerr << problem.value_or("cleaned") << "\n";
            return right ? 0 : 1;
        },
        {f.home.path()});
    // Without an exit code the child couldn't run, and the reason is given with the skip.
    if (!child.code) GTEST_SKIP() << child.why;
    EXPECT_EQ(*child.code, 0);
    EXPECT_EQ(readFile(shut / "notes.txt"), "notes");
    // The locked notes survive, yet git has already forgotten the worktree, as the partial-removal
    // message says.
    EXPECT_FALSE(f.gitKnowsIt());
}

TEST(CleanupActions, BuildFoldersGoOnlyWhileGitStillIgnoresThem) {
    FakeHome home;
    const testkit::GitRepo repo(home / "Projects/app");
    // web/.gitignore ignores .next only inside web; the root ignores node_modules and target.
    repo.commit("first", {{".gitignore", "node_modules/\ntarget/\n"}, {"web/.gitignore", ".next/\n"}});
    home.file("Projects/app/target/out.o", "x");
    home.file("Projects/app/web/.next/index.js", "x");
    home.file("Projects/app/node_modules/left-pad/index.js", "x");
    const fs::path app = home / "Projects/app";
    const Cleaner cleaner(home.path(), ScanSettings(home.path()), Cleaner::trashIn(home / ".local/share"),
                          [] { return InUse({}, true); });
    const auto folders = [&](std::vector<fs::path> paths) {
        return Candidate(app.string(), Category::buildFolders, "app", "", 0, std::nullopt, Safety::safe,
                         A::Delete{std::move(paths), app}, app, std::nullopt);
    };

    // One file inside node_modules is tracked now: nothing of the candidate moves.
    repo.git({"add", "-f", "node_modules/left-pad/index.js"});
    // Tracking one file under node_modules refuses the whole candidate, so target stays too.
    EXPECT_EQ(cleaner.run({folders({app / "target", app / "node_modules"})}).outcomes[0].problem, "Is in git by now.");
    EXPECT_TRUE(fs::exists(app / "target/out.o"));

    // Both folders are still ignored; target survived the refused run and now goes with .next.
    EXPECT_EQ(cleaner.run({folders({app / "target", app / "web/.next"})}).outcomes[0].problem, std::nullopt);
    EXPECT_FALSE(fs::exists(app / "web/.next"));
    std::vector<std::string> titles;
    // The ledger has one entry per folder removed, titled with the candidate's name followed by
    // the folder's path inside app, in the order given.
    for (const auto& entry : cleaner.ledger.read()) titles.push_back(entry.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"app/target", "app/web/.next"}));
}
