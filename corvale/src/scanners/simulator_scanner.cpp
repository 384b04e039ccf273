/*
 * Turns what the simctl tool reports about simulator devices and runtimes, plus the device folders
 * on disk, into cleanup rows. `scan` needs the device map first; without it, nothing else is
 * looked at. `candidate` makes each device a delete, erase or blocked row. Runtimes that no listed
 * device uses and that have been idle at least 30 days become delete rows. UUID-named device
 * folders that no listed device owns become trash rows. All JSON goes through the strict readers,
 * so one malformed record drops the whole list it belongs to.
 */
#include "corvale/simulator_scanner.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "corvale/cancel.h"
#include "corvale/disk.h"
#include "corvale/iso8601.h"
#include "corvale/shell.h"
#include "scanners/strict_json.h"
#include "scanners/tool_argument.h"

namespace corvale::SimulatorScanner {
namespace fs = std::filesystem;
namespace {

using json = nlohmann::json;

const std::string noList = "Xcode didn't return a list of simulators.";
// Sizes are bytes compared with `>`, so a device of exactly 500,000,000 gets no row unless it is
// unavailable.
constexpr std::int64_t largeDevice = 500'000'000;   // a device row needs more data than this
constexpr std::int64_t leftoverFloor = 10'000'000;  // a leftover folder needs more than this
constexpr std::int64_t runtimeIdleDays = 30;

// One installed runtime as `xcrun simctl runtime list -j` describes it.
struct Runtime {
    std::string identifier;         // passed to the delete action
    std::string runtimeIdentifier;  // keys this runtime's devices in the device list
    std::optional<std::int64_t> sizeBytes;
    std::optional<bool> deletable;
    std::optional<std::string> lastUsedAt;
};

SimDevice decodeDevice(const json& record) {
    return {strict::requiredString(record, "udid"),
            strict::requiredString(record, "name"),
            strict::requiredString(record, "state"),
            strict::optionalBool(record, "isAvailable"),
            strict::optionalInt64(record, "dataPathSize"),
            strict::optionalString(record, "lastUsedAt")};
}

Runtime decodeRuntime(const json& record) {
    Runtime runtime{strict::requiredString(record, "identifier"),
                    strict::requiredString(record, "runtimeIdentifier"),
                    strict::optionalInt64(record, "sizeBytes"),
                    strict::optionalBool(record, "deletable"),
                    strict::optionalString(record, "lastUsedAt")};
    // Required by the record even though nothing here reads them.
    strict::requiredString(record, "version");
    strict::requiredString(record, "platformIdentifier");
    return runtime;
}

std::vector<Runtime> decodeRuntimes(std::string_view text) {
    // With exceptions off, bad text parses to a discarded value, which `strict::object` rejects
    // like any non-object, so unreadable output yields no runtimes.
    const json list = json::parse(text, nullptr, false);
    std::vector<Runtime> runtimes;
    try {
        // The keys are ignored. One bad record throws and empties the whole list, not just that
        // record.
        for (const auto& [key, record] : strict::object(list).items())
            runtimes.push_back(decodeRuntime(record));
    } catch (const strict::Mismatch&) {
        return {};
    }
    return runtimes;
}

std::optional<Date> dateOf(const std::optional<std::string>& text) {
    return text ? parseISO8601(*text) : std::nullopt;
}

// The last non-empty dot-separated piece: "iOS-17-2" of
// "com.apple.CoreSimulator.SimRuntime.iOS-17-2".
std::string lastPiece(std::string_view identifier) {
    while (identifier.ends_with('.')) identifier.remove_suffix(1);
    // Trailing dots are stripped first, so "a.b." gives "b". With no dot at all, the whole
    // identifier is returned.
    const auto dot = identifier.rfind('.');
    return std::string(dot == std::string_view::npos ? identifier : identifier.substr(dot + 1));
}

std::vector<Candidate> runtimes(const DeviceMap& devices, const ScanContext& context) {
    std::vector<Candidate> found;
    for (const auto& runtime :
         decodeRuntimes(Shell::run("xcrun", {"simctl", "runtime", "list", "-j"}, 60).stdout)) {
        // Only runtimes that say they are deletable count; an absent flag counts as not.
        if (!runtime.deletable.value_or(false) || !fitsAsArgument(runtime.identifier)) continue;
        const auto users = devices.find(runtime.runtimeIdentifier);
        // A runtime is kept while any listed device sits under its runtimeIdentifier. An empty
        // device list under that key, which decodeDevices can create, counts as unused.
        if (users != devices.end() && !users->second.empty()) continue;
        const auto lastUsed = dateOf(runtime.lastUsedAt);
        // A runtime with no readable last-use date is never offered. One last used 29 days ago is
        // skipped; one used 30 days ago is offered.
        if (!lastUsed || wholeDays(*lastUsed, context.now) < runtimeIdleDays) continue;
        found.emplace_back(runtime.identifier, Category::simulators,
                           "Runtime " + lastPiece(runtime.runtimeIdentifier),
                           "No simulator uses this version. Xcode can download it again.",
                           runtime.sizeBytes.value_or(0), lastUsed, Safety::review,
                           CleanupAction::DeleteRuntime{runtime.identifier}, std::nullopt,
                           std::nullopt);
    }
    return found;
}

bool isUuid(const std::string& name) {
    // Only the 8-4-4-4-12 shape is checked: hyphens at offsets 8, 13, 18 and 23, and hex digits of
    // either case everywhere else.
    if (name.size() != 36) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

// Device folders on disk that no listed device owns.
std::vector<Candidate> leftovers(const std::set<std::string>& known, const ScanContext& context) {
    std::vector<Candidate> found;
    std::error_code error;
    // A missing or unreadable folder sets `error`, and the loop yields nothing. An error while
    // advancing ends the loop with the rows found so far.
    fs::directory_iterator entries(context.home / "Library/Developer/CoreSimulator/Devices", error);
    for (; !error && entries != fs::directory_iterator() && !stopRequested();
         entries.increment(error)) {
        const fs::path folder = entries->path();
        const std::string name = folder.filename().string();
        // Folders that something uses right now are left alone, as are names a listed device owns.
        if (!isUuid(name) || known.contains(name) || context.inUse.touches(folder)) continue;
        const auto reclaimable = DiskUsage::measure(folder).reclaimable;
        if (reclaimable <= leftoverFloor) continue;
        // The title keeps the first eight characters of the UUID, its first group.
        found.emplace_back(folder.string(), Category::simulators, "Leftover " + name.substr(0, 8),
                           "Folder of a simulator Xcode no longer knows.", reclaimable,
                           modified(folder), Safety::review, CleanupAction::Trash{{folder}}, folder,
                           std::nullopt);
    }
    return found;
}

}  // namespace

std::optional<DeviceMap> decodeDevices(std::string_view text) {
    const json list = json::parse(text, nullptr, false);
    DeviceMap devices;
    try {
        // An absent or null "devices" key means no usable list; a top level that is not an object
        // throws inside `present`.
        const auto* runtimes = strict::present(list, "devices");
        if (!runtimes) return std::nullopt;
        for (const auto& [runtime, records] : strict::object(*runtimes).items()) {
            // Every value under a runtime key must be an array. Any other shape, or any bad
            // record, drops the whole map.
            if (!records.is_array()) return std::nullopt;
            // The entry is made before the records are read, so a runtime with an empty array
            // still gets an empty entry.
            auto& ofRuntime = devices[runtime];
            for (const auto& record : records) ofRuntime.push_back(decodeDevice(record));
        }
    } catch (const strict::Mismatch&) {
        return std::nullopt;
    }
    return devices;
}

std::optional<DeviceMap> devices() {
    return decodeDevices(Shell::run("xcrun", {"simctl", "list", "devices", "-j"}, 60).stdout);
}

std::optional<Candidate> candidate(const SimDevice& device) {
    if (!fitsAsArgument(device.udid)) return std::nullopt;
    const std::int64_t size = device.dataPathSize.value_or(0);
    const auto lastUsed = dateOf(device.lastUsedAt);
    // Only an explicit false counts; an absent flag falls through to the size test. An unavailable
    // device is offered for deletion at any size.
    if (device.isAvailable == false) {
        return Candidate(device.udid, Category::simulators, device.name,
                         "Belongs to an iOS version that's no longer installed.", size, lastUsed,
                         Safety::safe, CleanupAction::DeleteSimulator{device.udid}, std::nullopt,
                         std::nullopt);
    }
    // An absent size reads as 0, so such a device gets neither an erase row nor a blocked row.
    if (size <= largeDevice) return std::nullopt;
    // Any state other than "Shutdown" is treated as running and gets a row with no action.
    if (device.state == "Shutdown") {
        return Candidate(device.udid, Category::simulators, device.name,
                         "Erase: the simulator stays, its apps and test data go.", size, lastUsed,
                         Safety::review, CleanupAction::EraseSimulator{device.udid}, std::nullopt,
                         std::nullopt);
    }
    return Candidate(device.udid, Category::simulators, device.name, "Running right now.", size,
                     lastUsed, Safety::blocked, std::nullopt, std::nullopt, std::nullopt);
}

ScanResult scan(const ScanContext& context) {
    const auto list = devices();
    // Without a device list, only the message is returned: runtimes and leftover folders are not
    // looked at either.
    if (!list) return ScanResult(Category::simulators, {}, noList);

    std::vector<Candidate> found;
    std::set<std::string> known;
    for (const auto& [runtime, devicesOfRuntime] : *list) {
        for (const auto& device : devicesOfRuntime) {
            // Every listed UDID is known, whether or not it yields a row, so no listed device's
            // folder counts as a leftover.
            known.insert(device.udid);
            if (auto row = candidate(device)) found.push_back(std::move(*row));
        }
    }
    for (auto& row : runtimes(*list, context)) found.push_back(std::move(row));
    // With no device known, every UUID folder would pass the ownership test, so leftovers are
    // looked for only when the list names at least one device.
    if (!known.empty()) {
        for (auto& row : leftovers(known, context)) found.push_back(std::move(row));
    }
    return ScanResult(Category::simulators, std::move(found));
}

}  // namespace corvale::SimulatorScanner
