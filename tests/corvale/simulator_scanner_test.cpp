/*
 * Tests SimulatorScanner, which turns the JSON from xcrun simctl's device and runtime lists into
 * cleanup candidates. It also offers folders under the simulator Devices folder that no listed
 * device owns. FakeTools answers the two xcrun calls with fixture files or inline JSON, and
 * FakeHome holds the device folders. The tests cover strict all-or-nothing decoding, the judgement
 * of a single device, a full scan's rows and order, and what a missing or broken list takes away:
 * everything with a note, only runtime rows, or only leftover folders.
 */
#include "corvale/simulator_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "corvale/disk.h"
#include "corvale/iso8601.h"
#include "kit/fake_tools.h"
#include "kit/temp_dir.h"

using namespace corvale;
using testkit::FakeHome;
using testkit::FakeTools;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

namespace {

// A fixed now keeps every scan independent of the real clock.
constexpr Date now = 1717200000;  // 2024-06-01T00:00:00Z

// These are the exact arguments the scanner must pass. The scan test checks both calls were made,
// devices first.
const Args deviceArgs{"simctl", "list", "devices", "-j"};
const Args runtimeArgs{"simctl", "runtime", "list", "-j"};
const std::string devicesFolder = "Library/Developer/CoreSimulator/Devices/";
constexpr std::size_t bigFolder = 12'000'000;  // well above the 10,000,000 bytes a leftover needs

// Reads the whole fixture in binary mode, so the bytes reach the decoder unchanged.
std::string fixture(const std::string& name) {
    std::ifstream in(testkit::fixtures() / "simulators" / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// By default nothing is in use and the snapshot counts as known. With false as the second
// argument, no leftover folders are offered, as the last test shows.
ScanContext contextAt(const fs::path& home, InUse inUse = InUse({}, true)) {
    return {home, ScanSettings(home), std::move(inUse), now};
}

// A device-data folder holding one file of `bytes` bytes.
fs::path deviceFolder(const FakeHome& home, const std::string& name, std::size_t bytes) {
    // The file sits at name/data/blob, so two parent_path calls return the name folder itself,
    // which is the folder the scanner looks at.
    return home.file(devicesFolder + name + "/data/blob", std::string(bytes, 'x'))
        .parent_path()
        .parent_path();
}

// Returns candidate ids in result order, for comparing and for failure messages.
std::vector<std::string> ids(const std::vector<Candidate>& candidates) {
    std::vector<std::string> result;
    for (const auto& c : candidates) result.push_back(c.id());
    return result;
}

// Builds a device named iPhone 15 with a fixed upper-case UUID unless another udid is given.
SimDevice device(std::string state, std::optional<bool> available, std::optional<std::int64_t> size,
                 std::optional<std::string> lastUsed = std::nullopt,
                 std::string udid = "5C9A1E2B-7D41-4F3A-9B6E-0A1C2D3E4F51") {
    return {std::move(udid), "iPhone 15", std::move(state), available, size, std::move(lastUsed)};
}

}  // namespace

// decodeDevices either accepts the whole list or returns nothing. A required field (udid, name or
// state) that is missing, null or of the wrong type, an optional field of the wrong type, or any
// text after the JSON fails the entire list, not just the one device. Null optional fields and
// unknown keys are accepted.
TEST(SimulatorScanner, DeviceListDecodingIsAllOrNothing) {
    const std::string good = R"({"udid":"U1","name":"iPhone","state":"Shutdown")";
    const auto list = [](const std::string& device) {
        // Wraps one device object in a list under a single runtime key.
        return R"({"devices":{"com.apple.CoreSimulator.SimRuntime.iOS-17-2":[)" + device + "]}}";
    };
    // dataPathSize must be an integer that fits a signed 64-bit value: 9223372036854775807 (2^63 -
    // 1) passes, while 2^63, anything larger, a fraction and 1e300 fail. isAvailable must be a
    // real boolean, so 0 and "false" fail. devices must be an object of arrays.
    const struct {
        std::string json;
        bool decodes;
    } cases[] = {
        {list(good + "}"), true},
        {list(good + R"(,"isAvailable":null,"dataPathSize":null,"lastUsedAt":null,"extra":[1]})"),
         true},
        {list(good + R"(,"dataPathSize":9223372036854775807})"), true},
        {R"({"devices":{}, "other": 1})", true},
        {list(R"({"name":"iPhone","state":"Shutdown"})"), false},
        {list(R"({"udid":"U1","state":"Shutdown"})"), false},
        {list(R"({"udid":"U1","name":"iPhone"})"), false},
        {list(R"({"udid":null,"name":"iPhone","state":"Shutdown"})"), false},
        {list(R"({"udid":"U1","name":5,"state":"Shutdown"})"), false},
        {list(good + R"(,"isAvailable":"false"})"), false},
        {list(good + R"(,"isAvailable":0})"), false},
        {list(good + R"(,"dataPathSize":"12"})"), false},
        {list(good + R"(,"dataPathSize":1.5})"), false},
        {list(good + R"(,"dataPathSize":1e300})"), false},
        {list(good + R"(,"dataPathSize":9223372036854775808})"), false},
        {list(good + R"(,"dataPathSize":99999999999999999999999})"), false},
        {list(good + R"(,"lastUsedAt":12})"), false},
        {list(good + "}, 7"), false},
        {list(good + "}") + R"(, "x": 1)", false},  // not JSON any more
        {R"({"devices":{"r":{"udid":"U1"}}})", false},
        {R"({"devices":[]})", false},
        {R"({"devices":null})", false},
        {R"({"runtimes":{}})", false},
        {"[]", false},
        {"", false},
        {"xcrun: error: unable to find utility \"simctl\"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SimulatorScanner::decodeDevices(c.json).has_value(), c.decodes) << c.json;

    // Fields come through as given: lastUsedAt stays the raw text "x" here, and false and 42 fill
    // the optional fields.
    const auto decoded = SimulatorScanner::decodeDevices(
        list(good + R"(,"isAvailable":false,"dataPathSize":42,"lastUsedAt":"x"})"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded,
              (SimulatorScanner::DeviceMap{{"com.apple.CoreSimulator.SimRuntime.iOS-17-2",
                                            {{"U1", "iPhone", "Shutdown", false, 42, "x"}}}}));
}

// A device that is available, or whose availability is unknown, and is shut down becomes a review
// row only above 500,000,000 bytes: exactly that size gives no row, one byte more gives a row.
// With the size unknown there is no row. A state other than exactly "Shutdown" blocks the device,
// since the check is case-sensitive. An unavailable device is safe whatever its state, with bytes
// 0 when its size is unknown. A udid starting with a dash gives no row.
TEST(SimulatorScanner, JudgementOfOneDevice) {
    const struct {
        SimDevice device;
        std::optional<Safety> safety;  // none: no row
        std::int64_t bytes;
    } cases[] = {
        {device("Shutdown", true, 500'000'000), std::nullopt, 0},
        {device("Shutdown", true, 500'000'001), Safety::review, 500'000'001},
        {device("Shutdown", std::nullopt, 500'000'001), Safety::review, 500'000'001},
        {device("Shutdown", std::nullopt, std::nullopt), std::nullopt, 0},
        {device("Booted", true, 2'000'000'000), Safety::blocked, 2'000'000'000},
        {device("shutdown", true, 2'000'000'000), Safety::blocked, 2'000'000'000},
        {device("Shutdown", false, std::nullopt), Safety::safe, 0},
        {device("Booted", false, 3'000'000'000), Safety::safe, 3'000'000'000},
        {device("Shutdown", false, 5, std::nullopt, "-rf"), std::nullopt, 0},
        {device("Shutdown", true, 900'000'000, std::nullopt, "--erase-all"), std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto row = SimulatorScanner::candidate(c.device);
        // The streamed text names the failing case, because the table rows have no labels.
        ASSERT_EQ(row.has_value(), c.safety.has_value())
            << c.device.state << " " << c.device.dataPathSize.value_or(-1);
        if (!row) continue;
        EXPECT_EQ(row->safety(), *c.safety);
        EXPECT_EQ(row->bytes(), c.bytes);
        // The id is the udid with the simulators: prefix. A device row has neither a folder
        // location nor a maker.
        EXPECT_EQ(row->id(), "simulators:" + c.device.udid);
        EXPECT_EQ(row->title(), "iPhone 15");
        EXPECT_EQ(row->location(), std::nullopt);
        EXPECT_EQ(row->maker(), std::nullopt);
        // Each safety level brings its own reason and action: safe deletes the simulator, review
        // erases it and keeps it, and blocked offers no action.
        switch (*c.safety) {
            case Safety::safe:
                EXPECT_EQ(row->reason(), "Belongs to an iOS version that's no longer installed.");
                EXPECT_EQ(row->action(),
                          CleanupAction(CleanupAction::DeleteSimulator{c.device.udid}));
                break;
            case Safety::review:
                EXPECT_EQ(row->reason(), "Erase: the simulator stays, its apps and test data go.");
                EXPECT_EQ(row->action(),
                          CleanupAction(CleanupAction::EraseSimulator{c.device.udid}));
                break;
            case Safety::blocked:
                EXPECT_EQ(row->reason(), "Running right now.");
                EXPECT_EQ(row->action(), std::nullopt);
                break;
        }
    }
    // lastUsedAt is read as ISO 8601 and converted to UTC, so a +02:00 offset moves the time two
    // hours back. Text that is not ISO 8601 leaves lastUsed empty but keeps the row.
    EXPECT_EQ(SimulatorScanner::candidate(device("Shutdown", false, 1, "2024-05-30T10:00:00+02:00"))
                  ->lastUsed(),
              parseISO8601("2024-05-30T08:00:00Z"));
    EXPECT_EQ(SimulatorScanner::candidate(device("Shutdown", false, 1, "May 30"))->lastUsed(),
              std::nullopt);
}

// One full scan over the fixture lists and eight device folders. Only folders that are named like
// a UUID, are not listed, are not in use and are big enough become leftover rows.
TEST(SimulatorScanner, ScanOffersDevicesRuntimesAndLeftoverFolders) {
    FakeTools tools;
    FakeHome home;
    tools.answer("xcrun", deviceArgs, fixture("devices.json"));
    tools.answer("xcrun", runtimeArgs, fixture("runtimes.json"));
    const auto leftover = deviceFolder(home, "1A2B3C4D-5E6F-4A1B-8C2D-3E4F5A6B7C8D", bigFolder);
    // This is the lower-case spelling of a listed device's udid, yet it is still offered, so
    // matching against listed udids is case-sensitive.
    const auto lowerCase = deviceFolder(home, "5c9a1e2b-7d41-4f3a-9b6e-0a1c2d3e4f51", bigFolder);
    deviceFolder(home, "5C9A1E2B-7D41-4F3A-9B6E-0A1C2D3E4F52", bigFolder);  // listed
    deviceFolder(home, "7E0F3A9C-1B2D-4C5E-8F60-718293A4B5C6", bigFolder);  // listed, unavailable
    // device_set is not shaped like a UUID, so it is passed over.
    deviceFolder(home, "device_set", bigFolder);
    deviceFolder(home, "2B3C4D5E-0000-4000-8000-000000000000", 1'000'000);  // too small
    // The in-use snapshot names a file inside busy, which keeps busy out of the results.
    const auto busy = deviceFolder(home, "3C4D5E6F-0000-4000-8000-000000000000", bigFolder);
    deviceFolder(home, "1A2B3C4D-5E6F-4A1B-8C2D-3E4F5A6B7C8",
                 bigFolder);  // one digit short of a UUID
    // A plain file in Devices, not a folder, is passed over too.
    home.file(devicesFolder + "device_set.plist", "<plist/>");

    const auto result = SimulatorScanner::scan(
        contextAt(home.path(), InUse({(busy / "data/blob").string()}, true)));
    EXPECT_EQ(result.category, Category::simulators);
    EXPECT_EQ(result.note, std::nullopt);
    // Eight rows: the six from the two lists, in list order, then the two leftover folders. The
    // test does not rely on the folders' order, hence the sort below.
    ASSERT_EQ(result.candidates.size(), 8u) << ::testing::PrintToString(ids(result.candidates));

    const auto all = ids(result.candidates);
    EXPECT_EQ(Args(all.begin(), all.begin() + 6),
              (Args{"simulators:7E0F3A9C-1B2D-4C5E-8F60-718293A4B5C6",
                    "simulators:5C9A1E2B-7D41-4F3A-9B6E-0A1C2D3E4F51",
                    "simulators:5C9A1E2B-7D41-4F3A-9B6E-0A1C2D3E4F53",
                    "simulators:5C9A1E2B-7D41-4F3A-9B6E-0A1C2D3E4F54",
                    "simulators:A1B2C3D4-0000-4000-8000-000000000001",
                    "simulators:A1B2C3D4-0000-4000-8000-000000000008"}));
    const auto& c = result.candidates;
    // lastUsed comes from each device's lastUsedAt in devices.json; c[3] is expected to have none.
    EXPECT_EQ(c[1].lastUsed(), parseISO8601("2024-05-30T10:00:00Z"));
    EXPECT_EQ(c[2].lastUsed(), parseISO8601("2024-05-31T22:30:00Z"));
    EXPECT_EQ(c[3].lastUsed(), std::nullopt);

    // A runtime row is for review, not safe, and its action deletes the runtime by its identifier.
    EXPECT_EQ(c[4].title(), "Runtime watchOS-10-0");
    EXPECT_EQ(c[4].reason(), "No simulator uses this version. Xcode can download it again.");
    EXPECT_EQ(c[4].bytes(), 5'000'000'000);
    EXPECT_EQ(c[4].lastUsed(), parseISO8601("2024-05-02T00:00:00Z"));
    EXPECT_EQ(c[4].safety(), Safety::review);
    EXPECT_EQ(c[4].action(),
              CleanupAction(CleanupAction::DeleteRuntime{"A1B2C3D4-0000-4000-8000-000000000001"}));
    EXPECT_EQ(c[5].title(), "Runtime xrOS-1-0");
    EXPECT_EQ(c[5].bytes(), 0);

    std::vector<Candidate> folders(c.begin() + 6, c.end());
    std::sort(folders.begin(), folders.end(),
              [](const auto& a, const auto& b) { return a.id() < b.id(); });
    EXPECT_EQ(ids(folders),
              (Args{"simulators:" + leftover.string(), "simulators:" + lowerCase.string()}));
    // A leftover row takes its size from DiskUsage's reclaimable figure and its lastUsed from the
    // folder's modified time. It is for review, and its action moves the folder to the Trash.
    const auto& row = folders[0];
    EXPECT_EQ(row.title(), "Leftover 1A2B3C4D");
    EXPECT_EQ(row.reason(), "Folder of a simulator Xcode no longer knows.");
    EXPECT_EQ(row.bytes(), DiskUsage::measure(leftover).reclaimable);
    EXPECT_GT(row.bytes(), 10'000'000);
    EXPECT_EQ(row.lastUsed(), modified(leftover));
    EXPECT_EQ(row.safety(), Safety::review);
    EXPECT_EQ(row.action(), CleanupAction(CleanupAction::Trash{{leftover}}));
    EXPECT_EQ(row.location(), leftover);
    // The title keeps the first eight characters of the folder name as they are written, here in
    // lower case.
    EXPECT_EQ(folders[1].title(), "Leftover 5c9a1e2b");

    // Exactly two xcrun calls, with the device list before the runtime list.
    EXPECT_EQ(tools.calls("xcrun"), (std::vector<Args>{deviceArgs, runtimeArgs}));
}

// When the device list is missing or does not decode, the scan returns only the note, with no rows
// at all: no runtimes and no leftover folders. When the output does decode, the exit status is
// ignored.
TEST(SimulatorScanner, NoDeviceListGivesOnlyTheNote) {
    const struct {
        std::string output;
        int status;
        bool fake;
    } cases[] = {
        {"", 0, false},  // no xcrun on this machine
        {"", 1, true},
        {fixture("devices.json"), 72, true},  // the status is not looked at: this one decodes
        {R"({"devices":{"r":[{"udid":"U1","state":"Shutdown"}]}})", 0, true},
        {R"({"devices":{"r":[{"udid":"U1","name":"n","state":"Shutdown","dataPathSize":"1 GB"}]}})",
         0, true},
    };
    for (const auto& c : cases) {
        FakeTools tools;
        FakeHome home;
        // Without the fakes, nothing answers as xcrun, and no call should be recorded.
        if (c.fake) {
            tools.answer("xcrun", deviceArgs, c.output, c.status);
            tools.answer("xcrun", runtimeArgs, fixture("runtimes.json"));
        }
        deviceFolder(home, "1A2B3C4D-5E6F-4A1B-8C2D-3E4F5A6B7C8D", bigFolder);
        const auto result = SimulatorScanner::scan(contextAt(home.path()));
        // Status 72 marks the one case whose output decodes, so rows come back despite the failing
        // status.
        if (c.status == 72) {
            EXPECT_EQ(result.note, std::nullopt);
            EXPECT_FALSE(result.candidates.empty());
            continue;
        }
        EXPECT_EQ(result.note, "Xcode didn't return a list of simulators.") << c.output;
        EXPECT_TRUE(result.candidates.empty()) << c.output;
        // Once the device list fails, the runtime list is never asked for: one call with the
        // fakes, none without.
        EXPECT_EQ(tools.calls("xcrun").size(), c.fake ? 1u : 0u) << c.output;
        // devices() on its own also gives nothing for the same answers.
        EXPECT_EQ(SimulatorScanner::devices(), std::nullopt);
    }
}

// A runtime list that fails to decode drops only the runtime rows. The four device rows from
// devices.json stay and no note appears. A missing or numeric version, a text sizeBytes, a value
// that is not a runtime, or an array root all fail the whole list. A failing status does not
// matter when the output decodes.
TEST(SimulatorScanner, UndecodableRuntimeListGivesNoRuntimeRows) {
    const std::string runtime =
        R"("identifier":"R1","runtimeIdentifier":"com.apple.CoreSimulator.SimRuntime.iOS-12-0","deletable":true,)"
        R"("lastUsedAt":"2023-01-01T00:00:00Z")";
    const struct {
        std::string output;
        int status;
        bool row;
    } cases[] = {
        {R"({"k":{)" + runtime + R"(,"version":"12.0","platformIdentifier":"p"}})", 0, true},
        {R"({"k":{)" + runtime + R"(,"version":"12.0","platformIdentifier":"p"}})", 1, true},
        {R"({"k":{)" + runtime + R"(,"platformIdentifier":"p"}})", 0, false},
        {R"({"k":{)" + runtime + R"(,"version":12.0,"platformIdentifier":"p"}})", 0, false},
        {R"({"k":{)" + runtime +
             R"(,"version":"12.0","platformIdentifier":"p","sizeBytes":"5GB"}})",
         0, false},
        {R"({"k":{)" + runtime + R"(,"version":"12.0","platformIdentifier":"p"}, "j": 3})", 0,
         false},
        {R"([{)" + runtime + R"(,"version":"12.0","platformIdentifier":"p"}])", 0, false},
        {"", 1, false},
    };
    for (const auto& c : cases) {
        FakeTools tools;
        FakeHome home;
        tools.answer("xcrun", deviceArgs, fixture("devices.json"));
        tools.answer("xcrun", runtimeArgs, c.output, c.status);
        const auto result = SimulatorScanner::scan(contextAt(home.path()));
        EXPECT_EQ(result.note, std::nullopt);
        // Five ids with R1 and four without: a valid runtime adds exactly one row, placed last.
        EXPECT_EQ(ids(result.candidates).size(), c.row ? 5u : 4u) << c.output;
        EXPECT_EQ(result.candidates.back().id() == "simulators:R1", c.row) << c.output;
    }
}

// Leftover folders need a device list with at least one device and a known in-use snapshot. An
// empty list or an unknown snapshot gives no folder rows, and the note stays empty in both cases.
TEST(SimulatorScanner, LeftoverFoldersNeedAListAndATrustedInUseSnapshot) {
    const struct {
        std::string devices;
        bool known;
        std::size_t folders;
    } cases[] = {
        {fixture("devices.json"), true, 1},
        {fixture("devices.json"), false, 0},
        {R"({"devices":{}})", true, 0},
        {R"({"devices":{"com.apple.CoreSimulator.SimRuntime.iOS-17-2":[]}})", true, 0},
    };
    for (const auto& c : cases) {
        FakeTools tools;
        FakeHome home;
        tools.answer("xcrun", deviceArgs, c.devices);
        // An empty runtime object, so no runtime rows are added.
        tools.answer("xcrun", runtimeArgs, "{}");
        deviceFolder(home, "1A2B3C4D-5E6F-4A1B-8C2D-3E4F5A6B7C8D", bigFolder);
        const auto result = SimulatorScanner::scan(contextAt(home.path(), InUse({}, c.known)));
        EXPECT_EQ(result.note, std::nullopt);
        std::size_t folders = 0;
        // Only folder rows carry a location, so counting locations counts the leftover rows.
        for (const auto& candidate : result.candidates) folders += candidate.location().has_value();
        EXPECT_EQ(folders, c.folders) << c.devices << " known " << c.known;
    }
}
