/*
 * Tests DockerScanner against FakeTools, which answer exact docker and colima command lines with
 * canned text, mostly fixture files. scan asks for the server version first. If that succeeds, it
 * reads the df summary, the verbose volume report, the dangling-volume list and one volume
 * inspect, and builds candidates in this order: the unnamed volumes as one group, named volumes,
 * images, build cache, and Colima's free space. parseSize, candidates and unusedVolumes are also
 * tested alone on made-up input. Further cases cover Podman's answer forms, a stopped or missing
 * engine, and the note added when some answers can't be read.
 */
#include "corvale/docker_scanner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "corvale/cleaner.h"
#include "corvale/disk.h"
#include "corvale/iso8601.h"
#include "corvale/shell.h"
#include "kit/fake_tools.h"
#include "kit/temp_dir.h"

using namespace corvale;
using testkit::FakeHome;
using testkit::FakeTools;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

namespace {

// Every scan and candidates call takes this as the present, so the age rules are measured from it.
constexpr Date now = 1717200000;  // 2024-06-01T00:00:00Z
constexpr double hour = 3600;

// FakeTools matches the whole argument vector, so any change to the scanner's command lines must
// be mirrored in these.
const Args versionArgs{"version", "--format", "{{.Server.Version}}"};
const Args summaryArgs{"system", "df", "--format", "{{json .}}"};
const Args verboseArgs{"system", "df", "-v", "--format", "{{json .Volumes}}"};
const Args danglingArgs{"volume", "ls", "-q", "-f", "dangling=true"};
const Args colimaArgs{"ssh", "--", "df", "-B1", "--output=used", "/mnt/lima-colima"};

// In these tests a1, a2 and a3 end up in the unnamed group and g1 is offered as a named volume.
const std::string a1 = "3f1c9b0e7a2d4c6b8e9f0a1b2c3d4e5f60718293a4b5c6d7e8f9012345678abc";
const std::string a2 = "9E8D7C6B5A4F3E2D1C0B9A8F7E6D5C4B3A2F1E0D9C8B7A6F5E4D3C2B1A0F9E8D";
const std::string a3 = "0000aaaa1111bbbb2222cccc3333dddd4444eeee5555ffff6666777788889999";
const std::string g1 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdeg";

// A missing fixture gives an empty string with no error, since nothing can be read from an
// unopened file.
std::string fixture(const std::string& name) {
    std::ifstream in(testkit::fixtures() / "docker" / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// All names go into one inspect call, after the format, in the listing's order; a different order
// would not match the canned answer.
Args inspectArgs(const Args& names) {
    Args args{"volume", "inspect", "--format", "{{.Name}}\t{{.CreatedAt}}"};
    args.insert(args.end(), names.begin(), names.end());
    return args;
}

// Every name of volume-ls.txt that may be passed on: "-rf" is not.
const Args listedNames{a1,      "pgdata", a2, "cache-young", a3, "redis",
                       "empty", "nosize", g1, "undated"};

// A context with the home's settings, InUse built from an empty list, and the fixed present.
ScanContext contextAt(const fs::path& home) {
    return {home, ScanSettings(home), InUse({}, true), now};
}

// A running Docker whose answers are the fixtures unless a test passes others.
struct Docker {
    // verboseStatus lets a case make the verbose report fail while the other answers stay in
    // place. The members are built before this body runs, so tools can already take answers.
    explicit Docker(const std::string& summary = fixture("system-df.jsonl"),
                    const std::string& verbose = fixture("system-df-volumes.json"),
                    int verboseStatus = 0) {
        tools.answer("docker", versionArgs, "26.1.4\n");
        tools.answer("docker", summaryArgs, summary);
        tools.answer("docker", verboseArgs, verbose, verboseStatus);
        tools.answer("docker", danglingArgs, fixture("volume-ls.txt"));
        tools.answer("docker", inspectArgs(listedNames), fixture("volume-inspect.txt"));
    }
    FakeTools tools;
    FakeHome home;
};

DockerVolume volume(std::string name, std::int64_t bytes, std::optional<Date> created) {
    return {std::move(name), bytes, created};
}

std::vector<std::string> ids(const std::vector<Candidate>& candidates) {
    std::vector<std::string> result;
    for (const auto& c : candidates) result.push_back(c.id());
    return result;
}

// Gives the names of a DockerVolumes action; a candidate with no action, or with another kind of
// action, gives none.
Args volumeNames(const Candidate& candidate) {
    const auto* action =
        candidate.action() ? candidate.action()->get<CleanupAction::DockerVolumes>() : nullptr;
    return action ? action->names : Args{};
}

}  // namespace

// Sizes use decimal units whose case must match exactly ("kB", not "KB" or "kb"). Text after a
// space that follows the unit is ignored ("1.5GB (37%)"), but a space between number and unit is
// rejected. A leading dot is accepted (".5kB" is 0.5 × 1000 = 500). Signs, exponents and "inf" are
// rejected. 9223372036854775807 rounds to 2^63 as a double and so doesn't fit an int64.
// 9223372036854774784 is the largest double below 2^63 and is kept.
TEST(DockerScanner, ParseSize) {
    const struct {
        std::string text;
        std::optional<std::int64_t> bytes;
    } cases[] = {
        {"0B", 0},
        {"512kB", 512'000},
        {"100MB", 100'000'000},
        {"100.1MB", 100'100'000},
        {"1.5GB (37%)", 1'500'000'000},
        {"2TB", 2'000'000'000'000},
        {".5kB", 500},
        {"N/A", std::nullopt},
        {"1KB", std::nullopt},
        {"1kb", std::nullopt},
        {"1.2.3GB", std::nullopt},
        {"1.5 GB", std::nullopt},
        {"12", std::nullopt},
        {"GB", std::nullopt},
        {".B", std::nullopt},
        {"", std::nullopt},
        {"-1GB", std::nullopt},
        {"1e3kB", std::nullopt},
        {"inf", std::nullopt},
        {"infGB", std::nullopt},
        {"9223372036854775807B", std::nullopt},  // rounds to 2^63 as a double: does not fit
        {"9223372036854774784B", 9223372036854774784},
        {"99999999999TB", std::nullopt},
        {std::string(400, '9') + "GB", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DockerScanner::parseSize(c.text), c.bytes) << c.text;
}

// The cut-off is exactly 48 hours: 48 h old is offered, one second younger is not. Volumes dated
// in the future, or with no date, are never offered. Named and anonymous volumes follow the same
// rule.
TEST(DockerScanner, OnlyVolumesAtLeastTwoDaysOldAreOffered) {
    const struct {
        std::optional<Date> created;
        bool offered;
    } cases[] = {
        {now - 47 * hour, false}, {now - 48 * hour, true}, {now - 48 * hour + 1, false},
        {now + 72 * hour, false}, {std::nullopt, false},   {now - 900 * 24 * hour, true},
    };
    for (const auto& c : cases) {
        const auto named = DockerScanner::candidates({volume("db", 10, c.created)}, now);
        const auto anonymous = DockerScanner::candidates({volume(a1, 10, c.created)}, now);
        EXPECT_EQ(named.size(), c.offered ? 1u : 0u) << (c.created ? *c.created - now : 0);
        EXPECT_EQ(anonymous.size(), c.offered ? 1u : 0u) << (c.created ? *c.created - now : 0);
    }
}

// The three anonymous volumes form one group, placed first, even though a2 is 0 bytes. Named
// volumes need a nonzero size, so "empty" is dropped. "-rf" is dropped as an option-like name. The
// named rows keep the input order: pgdata, g1, redis.
TEST(DockerScanner, AnonymousVolumesAreGroupedAndNamedOnesNeedASize) {
    const Date old = now - 10 * 24 * hour;
    const std::vector<DockerVolume> volumes{
        volume("pgdata", 250, old), volume(a1, 1000, old),   volume(g1, 7, old),
        volume(a2, 0, old),         volume("empty", 0, old), volume("-rf", 99, old),
        volume(a3, 5, old),         volume("redis", 3, old),
    };
    const auto candidates = DockerScanner::candidates(volumes, now);
    ASSERT_EQ(ids(candidates), (Args{"docker:anonymous-volumes", "docker:volume-pgdata",
                                     "docker:volume-" + g1, "docker:volume-redis"}));

    const auto& group = candidates[0];
    EXPECT_EQ(group.title(), "3 unnamed volumes");
    EXPECT_EQ(
        group.reason(),
        "Left over from containers that no longer exist, mostly test databases. Gone is gone.");
    // The group's bytes are 1000 + 0 + 5.
    EXPECT_EQ(group.bytes(), 1005);
    EXPECT_EQ(group.lastUsed(), std::nullopt);
    EXPECT_EQ(group.safety(), Safety::review);
    EXPECT_EQ(volumeNames(group), (Args{a1, a2, a3}));

    const auto& named = candidates[1];
    EXPECT_EQ(named.title(), "Volume pgdata");
    EXPECT_EQ(named.reason(), "No container uses it now, but it may be a database. Gone is gone.");
    EXPECT_EQ(named.bytes(), 250);
    EXPECT_EQ(named.lastUsed(), old);
    EXPECT_EQ(named.safety(), Safety::review);
    EXPECT_EQ(volumeNames(named), Args{"pgdata"});
    EXPECT_EQ(named.location(), std::nullopt);
    EXPECT_EQ(named.maker(), std::nullopt);

    // The title keeps the count form even for a single volume, and a group of 0 bytes is still
    // offered.
    EXPECT_EQ(DockerScanner::candidates({volume(a1, 0, old)}, now)[0].title(), "1 unnamed volumes");
}

TEST(DockerScanner, ScanOffersVolumesImagesAndBuildCacheInOrder) {
    Docker docker;
    const auto result = DockerScanner::scan(contextAt(docker.home.path()));
    EXPECT_EQ(result.category, Category::docker);
    EXPECT_EQ(result.note, std::nullopt);
    ASSERT_EQ(ids(result.candidates),
              (Args{"docker:anonymous-volumes", "docker:volume-pgdata", "docker:volume-redis",
                    "docker:volume-" + g1, "docker:images", "docker:cache"}));

    const auto& c = result.candidates;
    // With the fixtures, the named volumes come out as pgdata, redis, g1; images and cache come
    // from the summary.
    EXPECT_EQ(c[0].bytes(), 1'510'000'000);  // a2 has no size in the report and counts 0
    EXPECT_EQ(volumeNames(c[0]), (Args{a1, a2, a3}));
    EXPECT_EQ(c[1].bytes(), 250'000'000);
    EXPECT_EQ(c[1].lastUsed(), parseISO8601("2024-05-20T06:00:00Z"));
    EXPECT_EQ(c[2].bytes(), 12'000);
    EXPECT_EQ(c[3].bytes(), 1'000'000);

    EXPECT_EQ(c[4].title(), "Images without a container");
    EXPECT_EQ(c[4].reason(),
              "Older than 2 days. Downloaded or built again when you need them. The number is an "
              "upper bound.");
    EXPECT_EQ(c[4].bytes(), 1'500'000'000);
    EXPECT_EQ(c[4].safety(), Safety::review);
    EXPECT_EQ(c[4].action(), CleanupAction(CleanupAction::DockerImages{}));

    EXPECT_EQ(c[5].title(), "Build cache");
    EXPECT_EQ(c[5].reason(),
              "The next build takes longer, once. Cache used in the last 2 days stays, so the "
              "number is an upper "
              "bound.");
    EXPECT_EQ(c[5].bytes(), 100'100'000);
    EXPECT_EQ(c[5].safety(), Safety::safe);
    EXPECT_EQ(c[5].action(), CleanupAction(CleanupAction::DockerBuildCache{}));

    // The version is asked first; a name that reads as an option never reaches a command line.
    const auto calls = docker.tools.calls("docker");
    // Exactly five docker calls: the version first, then each of the other four once, in any
    // order. "-rf" from the listing is missing from every inspect argument.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], versionArgs);
    for (const auto& args : {summaryArgs, verboseArgs, danglingArgs, inspectArgs(listedNames)}) {
        EXPECT_EQ(std::count(calls.begin(), calls.end(), args), 1) << args[0] << " " << args[1];
    }
}

TEST(DockerScanner, StoppedServerGivesOnlyTheNote) {
    FakeTools tools;
    FakeHome home;
    home.file(".colima/_lima/_disks/colima/datadisk", "disk");
    // The version call fails as a stopped engine would; a colima fallback is ready in case it were
    // asked.
    tools.answer("docker", versionArgs, "", 1, "Cannot connect to the Docker daemon.");
    tools.fallback("colima", "0\n");
    const auto result = DockerScanner::scan(contextAt(home.path()));
    EXPECT_TRUE(result.candidates.empty());
    EXPECT_EQ(result.note, "Docker isn't running. Start Colima to see what's inside.");
    // Once the version fails, the scan stops at that call, and Colima is not asked even though its
    // data disk exists.
    EXPECT_EQ(tools.calls("docker"), std::vector<Args>{versionArgs});
    EXPECT_TRUE(tools.calls("colima").empty());
}

// Runs only with a real client and no reachable engine, and expects the same note as the faked
// stopped engine.
TEST(DockerScanner, RealClientWithoutEngineGivesTheNote) {
    if (!Shell::find("docker")) GTEST_SKIP() << "no docker client on this machine";
    if (Shell::run("docker", versionArgs, 10).ok())
        GTEST_SKIP() << "a Docker engine is running on this machine";
    FakeHome home;
    const auto result = DockerScanner::scan(contextAt(home.path()));
    EXPECT_TRUE(result.candidates.empty());
    EXPECT_EQ(result.note, "Docker isn't running. Start Colima to see what's inside.");
}

// With no docker on the search path the scan gives no candidates and, unlike a stopped engine, no
// note.
TEST(DockerScanner, MissingDockerGivesNothing) {
    const auto saved = Shell::discoveredPath();
    FakeHome home;
    const FakeTools empty;  // its folder alone is searched: no docker anywhere
    Shell::overrideDiscoveredPath({});
    const auto result = DockerScanner::scan(contextAt(home.path()));
    // The saved path is restored right after the scan, before any expectation.
    Shell::overrideDiscoveredPath(saved);
    EXPECT_TRUE(result.candidates.empty());
    EXPECT_EQ(result.note, std::nullopt);
}

// Only the summary changes per case; the volumes still come from fixtures, so the row checked is
// the last candidate that isn't a volume. Images need more than 100 MB: "100MB" gives no row,
// "100.1MB" does. Type is matched case-sensitively, and only Images and Build Cache give rows.
// Integer numbers are read, but 5e9 is not. RawReclaimable is used before the text unless it is
// negative.
TEST(DockerScanner, SummaryLines) {
    const struct {
        std::string line;
        std::optional<std::string> id;
        std::int64_t bytes;
    } cases[] = {
        {R"({"Type":"Images","Reclaimable":"100MB"})", std::nullopt, 0},
        {R"({"Type":"Images","Reclaimable":"100.1MB"})", "docker:images", 100'100'000},
        {R"j({"Type":"Build Cache","Reclaimable":"1.5GB (37%)","Size":"4GB"})j", "docker:cache",
         1'500'000'000},
        {R"j({"Type":"Containers","Reclaimable":"5GB (100%)"})j", std::nullopt, 0},
        {R"({"Type":"Local Volumes","Reclaimable":"5GB"})", std::nullopt, 0},
        {R"({"Type":"images","Reclaimable":"5GB"})", std::nullopt, 0},
        {R"({"Type":"Images","Reclaimable":"N/A"})", std::nullopt, 0},
        // Podman's own numbers, and they come before its text.
        {R"({"Type":"Images","Reclaimable":5000000000})", "docker:images", 5'000'000'000},
        {R"({"Type":"Images","Reclaimable":5e9})", std::nullopt, 0},
        {R"j({"Type":"Images","RawReclaimable":1500000000,"Reclaimable":"1.5GB (37%)"})j",
         "docker:images", 1'500'000'000},
        {R"({"Type":"Build Cache","RawReclaimable":100000000})", std::nullopt, 0},
        {R"({"Type":"Images","RawReclaimable":-1,"Reclaimable":"2GB"})", "docker:images",
         2'000'000'000},
        {R"({"Type":"Images"})", std::nullopt, 0},
        {R"(["Images","5GB"])", std::nullopt, 0},
        {R"({"Type":"Images","Reclaimable":"5GB")", std::nullopt, 0},
        {"not json at all", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        Docker docker(c.line + "\n");
        const auto result = DockerScanner::scan(contextAt(docker.home.path()));
        std::optional<Candidate> row;
        for (const auto& candidate : result.candidates) {
            if (!candidate.id().starts_with("docker:volume-") &&
                !candidate.id().starts_with("docker:anonymous")) {
                row = candidate;
            }
        }
        EXPECT_EQ(row ? std::optional(row->id()) : std::nullopt, c.id) << c.line;
        if (row) {
            EXPECT_EQ(row->bytes(), c.bytes) << c.line;
        }
    }
}

// The verbose report gives sizes to both the group and the named volumes. A failed call, a report
// that isn't an array, or an array with a non-object element leaves every size unknown. A later
// unreadable entry removes an earlier entry of the same name. A numeric Size such as redis's 2000
// isn't read, while a3's "4MB" makes the group 4'000'000.
TEST(DockerScanner, VolumeSizesFromTheVerboseReport) {
    const struct {
        std::string report;
        int status;
        std::int64_t groupBytes;
        Args named;
    } cases[] = {
        {fixture("system-df-volumes.json"), 0, 1'510'000'000, {"pgdata", "redis", g1}},
        {"Error response from daemon", 1, 0, {}},
        {"", 124, 0, {}},
        {R"([{"Name":"pgdata","Size":"1GB"}, 7])", 0, 0, {}},
        {R"({"Name":"pgdata","Size":"1GB"})", 0, 0, {}},
        // A later unreadable size removes the earlier entry for the name.
        {R"([{"Name":"pgdata","Size":"1GB"},{"Name":"redis","Size":"2kB"},{"Name":"pgdata","Size":"?"}])",
         0,
         0,
         {"redis"}},
        {R"([{"Name":"redis","Size":2000},{"Name":")" + a3 + R"(","Size":"4MB"}])",
         0,
         4'000'000,
         {}},
    };
    for (const auto& c : cases) {
        Docker docker(fixture("system-df.jsonl"), c.report, c.status);
        const auto result = DockerScanner::scan(contextAt(docker.home.path()));
        ASSERT_FALSE(result.candidates.empty()) << c.report;
        const auto& group = result.candidates[0];
        EXPECT_EQ(group.id(), "docker:anonymous-volumes") << c.report;
        EXPECT_EQ(group.bytes(), c.groupBytes) << c.report;
        EXPECT_EQ(volumeNames(group), (Args{a1, a2, a3})) << c.report;
        Args named;
        for (const auto& candidate : result.candidates) {
            if (candidate.id().starts_with("docker:volume-"))
                named.push_back(volumeNames(candidate).at(0));
        }
        EXPECT_EQ(named, c.named) << c.report;
    }
}

// Podman behind podman-docker answers in forms of its own: the summary as one JSON array of
// numbers, the verbose report as its tables whatever the format asked, times in Go's form.
TEST(DockerScanner, PodmanAnswersAreReadToo) {
    FakeTools tools;
    FakeHome home;
    const Args names{a1, "pgdata", "cache-young"};
    tools.answer("docker", versionArgs, "4.3.1\n");
    tools.answer("docker", summaryArgs, fixture("podman-system-df.json"));
    tools.answer("docker", verboseArgs, fixture("podman-system-df-v.txt"));
    tools.answer("docker", danglingArgs, a1 + "\npgdata\ncache-young\n");
    tools.answer("docker", inspectArgs(names), fixture("podman-volume-inspect.txt"));
    const auto result = DockerScanner::scan(contextAt(home.path()));
    EXPECT_EQ(result.note, std::nullopt);
    ASSERT_EQ(ids(result.candidates),
              (Args{"docker:anonymous-volumes", "docker:volume-pgdata", "docker:images"}));
    const auto& c = result.candidates;
    EXPECT_EQ(c[0].bytes(), 1'500'000'000);
    EXPECT_EQ(c[1].bytes(), 250'000'000);
    ASSERT_TRUE(c[1].lastUsed());
    // Podman's time keeps its fraction of a second, so the check allows a tolerance.
    EXPECT_NEAR(*c[1].lastUsed(), *parseISO8601("2024-05-20T06:00:00Z") + 0.123456789, 1e-6);
    EXPECT_EQ(c[2].bytes(), 1'500'000'000);
    // The third listed volume's date comes from the Go-style time in the Podman inspect fixture.
    EXPECT_EQ(DockerScanner::unusedVolumes().at(2).second,
              parseISO8601("2024-05-31T00:00:00.5Z", true));
}

// The real Podman as `docker`, as podman-docker makes it (`exec podman "$@"`), with a store of the
// test's own: its dangling volumes are read, sized and dated, offered two days on, and removed.
TEST(DockerScanner, RealPodmanAsDocker) {
    if (!Shell::find("podman")) GTEST_SKIP() << "podman is not installed";
    FakeTools tools;
    FakeHome home;
    testkit::TempDir store;
    // Wraps the real podman with a storage and run folder of the test's own, so the user's
    // containers are never touched.
    tools.script(
        "docker",
        "exec podman --root '" + (store / "root").string() + "' --runroot '" +
            (store / "run").string() +
            "' --storage-driver vfs --cgroup-manager cgroupfs --events-backend file \"$@\"");
    const auto made = Shell::run("docker", {"volume", "create", "pgdata"}, 60);
    if (!made.ok()) GTEST_SKIP() << "podman can't make a volume here: " << made.stderr;
    const auto anonymous = Shell::run("docker", {"volume", "create"}, 60).lines();
    ASSERT_EQ(anonymous.size(), 1u);
    const auto where =
        Shell::run("docker", {"volume", "inspect", "--format", "{{.Mountpoint}}", "pgdata"}, 60)
            .lines();
    ASSERT_EQ(where.size(), 1u);
    // Puts about 3 MB of data inside the pgdata volume, which the scan must then report.
    ASSERT_TRUE(testkit::allocate(fs::path(where[0]) / "base/16384/2619", 3'000'000));

    // The scan is dated three days ahead, so volumes made moments ago pass the two-day rule.
    const Date later = currentDate() + 3 * 86400;
    const auto result =
        DockerScanner::scan({home.path(), ScanSettings(home.path()), InUse({}, true), later});
    EXPECT_EQ(result.note, std::nullopt);
    ASSERT_EQ(ids(result.candidates), (Args{"docker:anonymous-volumes", "docker:volume-pgdata"}));
    EXPECT_EQ(volumeNames(result.candidates[0]), anonymous);
    EXPECT_NEAR(static_cast<double>(result.candidates[1].bytes()), 3e6, 1e5);
    ASSERT_TRUE(result.candidates[1].lastUsed());
    // A volume's last use is its creation time, a few minutes back at most.
    EXPECT_NEAR(*result.candidates[1].lastUsed(), currentDate(), 600);

    // Removing goes through the same Podman; a prune that removes nothing is not counted.
    const Cleaner cleaner(home.path(), ScanSettings(home.path()),
                          Cleaner::trashIn(home / ".local/share"), [] { return InUse({}, true); });
    const Candidate images("images", Category::docker, "Images without a container", "",
                           200'000'000, std::nullopt, Safety::review, CleanupAction::DockerImages{},
                           std::nullopt, std::nullopt);
    // Only pgdata is passed for removal, so afterwards just the anonymous volume is left; an
    // images prune that removes nothing is reported as a problem.
    const auto report = cleaner.run({result.candidates[1], images});
    EXPECT_EQ(report.outcomes[0].problem, std::nullopt);
    EXPECT_EQ(report.outcomes[1].problem,
              "Docker removed nothing: it keeps images made in the last 2 days.");
    EXPECT_EQ(Shell::run("docker", {"volume", "ls", "-q"}, 60).lines(), anonymous);
}

// An engine whose answer can be read in neither form is not passed over in silence.
TEST(DockerScanner, AnswersReadInNeitherFormAreSaid) {
    // Docker's summary with Podman's verbose table gives no note. A tabular summary, a verbose
    // report in neither form, or dates that can't be read each add the note. Empty answers
    // everywhere add none.
    const std::string note =
        "Brindlecap couldn't read some of Docker's answers, so Disk may show less of Docker than "
        "there is.";
    const struct {
        std::string what;
        std::string summary;
        std::string verbose;
        std::string dates;  // the creation time of every listed volume
        std::optional<std::string> note;
    } cases[] = {
        {"both engines' forms", fixture("system-df.jsonl"), fixture("podman-system-df-v.txt"),
         "2024-03-01T00:00:00Z", std::nullopt},
        {"a summary as a table", "Images 5 2 4.1GB 1.5GB (37%)\n",
         fixture("system-df-volumes.json"), "2024-03-01T00:00:00Z", note},
        {"a verbose report of neither form", fixture("system-df.jsonl"), "VOLUMES: 3\n",
         "2024-03-01T00:00:00Z", note},
        {"no creation time readable", fixture("system-df.jsonl"), fixture("system-df-volumes.json"),
         "3 weeks ago", note},
        {"nothing at all", "", "", "", std::nullopt},
    };
    for (const auto& c : cases) {
        FakeTools tools;
        FakeHome home;
        tools.answer("docker", versionArgs, "26.1.4\n");
        tools.answer("docker", summaryArgs, c.summary);
        tools.answer("docker", verboseArgs, c.verbose);
        tools.answer("docker", danglingArgs, "pgdata\nredis\n");
        tools.answer("docker", inspectArgs({"pgdata", "redis"}),
                     c.dates.empty() ? "" : "pgdata\t" + c.dates + "\nredis\t" + c.dates + "\n");
        const auto result = DockerScanner::scan(contextAt(home.path()));
        EXPECT_EQ(result.note, c.note) << c.what;
        if (!c.note) continue;
        // Even with the note, whatever could be read is still offered.
        EXPECT_FALSE(result.candidates.empty()) << c.what << ": what could be read still counts";
    }
}

TEST(DockerScanner, UnusedVolumes) {
    {
        FakeTools tools;
        tools.answer("docker", danglingArgs, "", 1, "Cannot connect to the Docker daemon.");
        EXPECT_TRUE(DockerScanner::unusedVolumes().empty());
        EXPECT_EQ(tools.calls("docker"),
                  std::vector<Args>{danglingArgs});  // no inspect without names
    }
    {
        FakeTools tools;
        // Names that look like options are dropped; with none left, inspect is not run.
        tools.answer("docker", danglingArgs, "-x\n--all\n");
        EXPECT_TRUE(DockerScanner::unusedVolumes().empty());
        EXPECT_EQ(tools.calls("docker"), std::vector<Args>{danglingArgs});
    }
    {
        // An inspect that fails for one name still gives the lines of the others.
        FakeTools tools;
        tools.answer("docker", danglingArgs, "web\ngone\n");
        // Inspect fails but still prints the line for web; the +02:00 offset is converted to UTC,
        // 10:00 becoming 08:00Z.
        tools.answer("docker", inspectArgs({"web", "gone"}), "web\t2024-05-01T10:00:00+02:00\n", 1,
                     "Error: No such volume: gone");
        const auto volumes = DockerScanner::unusedVolumes();
        ASSERT_EQ(volumes.size(), 1u);
        EXPECT_EQ(volumes[0].first, "web");
        EXPECT_EQ(volumes[0].second, parseISO8601("2024-05-01T08:00:00Z"));
    }
    {
        // "-rf" in the fixture listing is left out; the last name's date can't be read and stays
        // empty.
        FakeTools tools;
        tools.answer("docker", danglingArgs, fixture("volume-ls.txt"));
        tools.answer("docker", inspectArgs(listedNames), fixture("volume-inspect.txt"));
        const auto volumes = DockerScanner::unusedVolumes();
        Args names;
        for (const auto& [name, created] : volumes) names.push_back(name);
        EXPECT_EQ(names, listedNames);
        EXPECT_EQ(volumes.back().second, std::nullopt);  // "not a date"
    }
}

TEST(DockerScanner, ColimaSpace) {
    // Measures the allocation of an 8192-byte file, which matches the fake data disk written
    // later, so usedFor(e) can make a df answer under which exactly e bytes are empty.
    FakeHome probe;
    const auto probeDisk = probe.file("disk", std::string(8192, 'x'));
    const std::int64_t allocated = DiskUsage::measure(probeDisk).allocated;
    const auto usedFor = [&](std::int64_t empty) { return std::to_string(allocated - empty); };

    const struct {
        std::string answer;
        int status;
        bool disk;
        // A row appears only above 2'000'000'000 empty bytes: exactly 2e9 gives none, 2e9 + 1
        // does. Surrounding whitespace is trimmed, but a leading '+' is not accepted. A header
        // alone, an empty answer, a failing status, a unit suffix or an overflowing number all
        // give no row. Without the data disk, colima is not even asked.
        std::optional<std::int64_t> bytes;
    } cases[] = {
        {"     Used\n" + usedFor(2'000'000'000) + "\n", 0, true, std::nullopt},
        {"     Used\n" + usedFor(2'000'000'001) + "\n", 0, true, 2'000'000'001},
        {"     Used\n \t+" + usedFor(5'000'000'000) + " \t\n", 0, true,
         std::nullopt},  // "+-": not a number
        {"     Used\n \t" + usedFor(5'000'000'000) + " \t\n", 0, true, 5'000'000'000},
        {"     Used\n", 0, true, std::nullopt},
        {"", 0, true, std::nullopt},
        {usedFor(5'000'000'000) + "\n", 1, true, std::nullopt},
        {"12GB\n", 0, true, std::nullopt},
        {"99999999999999999999999\n", 0, true, std::nullopt},
        {usedFor(5'000'000'000) + "\n", 0, false, std::nullopt},
    };
    for (const auto& c : cases) {
        // An empty summary gives no images or cache rows, and the empty array gives no volume
        // sizes.
        Docker docker("", "[]");
        if (c.disk)
            docker.home.file(".colima/_lima/_disks/colima/datadisk", std::string(8192, 'x'));
        docker.tools.answer("colima", colimaArgs, c.answer, c.status);
        const auto result = DockerScanner::scan(contextAt(docker.home.path()));
        std::optional<Candidate> row;
        for (const auto& candidate : result.candidates) {
            if (candidate.id() == "docker:colima-space") row = candidate;
        }
        EXPECT_EQ(row ? std::optional(row->bytes()) : std::nullopt, c.bytes) << c.answer;
        EXPECT_EQ(docker.tools.calls("colima").size(), c.disk ? 1u : 0u) << c.answer;
        if (!row) continue;
        EXPECT_EQ(row->title(), "Empty space in Colima");
        EXPECT_EQ(
            row->reason(),
            "Already deleted in Docker, but not yet given back to this computer. Nothing gets deleted.");
        EXPECT_EQ(row->safety(), Safety::safe);
        EXPECT_EQ(row->action(), CleanupAction(CleanupAction::ReturnColimaSpace{}));
        // The Colima row comes after every other candidate.
        EXPECT_EQ(result.candidates.back().id(), "docker:colima-space");
    }
}
