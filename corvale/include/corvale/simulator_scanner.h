#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/models.h"
#include "corvale/scan_context.h"

namespace corvale {

// One simulator device as `xcrun simctl list devices -j` describes it.
struct SimDevice {
    std::string udid;
    std::string name;
    std::string state;                         // "Shutdown" is the only value compared against
    std::optional<bool> isAvailable;           // false when its runtime is gone
    std::optional<std::int64_t> dataPathSize;  // bytes of its data folder
    std::optional<std::string> lastUsedAt;     // an internet date-time text
    bool operator==(const SimDevice&) const = default;
};

// The `simulators` category: large or orphaned simulator devices, runtimes no device needs, and
// device folders the device list no longer knows. Asks `xcrun simctl`; keeps no state.
namespace SimulatorScanner {

// Runtime identifier to the devices of that runtime.
using DeviceMap = std::map<std::string, std::vector<SimDevice>>;

// The simulators result of one scan. Never throws.
ScanResult scan(const ScanContext& context);

// The current device list; none when the tool is missing, fails, is stopped or prints something
// that does not decode.
std::optional<DeviceMap> devices();

// The device list in simctl's JSON form. Strict: one missing required key or one wrongly typed
// value anywhere gives none.
std::optional<DeviceMap> decodeDevices(std::string_view json);

// The device's candidate: an unavailable device to delete, or a large one to erase (shut down)
// or to show (in any other state); none for the rest.
std::optional<Candidate> candidate(const SimDevice& device);

}  // namespace SimulatorScanner
}  // namespace corvale
