// The simulator device list: a list built from random choices (each key present, null, absent or
// of a wrong type) decodes to exactly the devices those choices call for, or to none when one
// record breaks a rule; whatever else decodes writes back to a list that decodes the same.
#include <nlohmann/json.hpp>

#include "corvale/simulator_scanner.h"
#include "fuzz_kit.h"

using fuzzkit::require;
using namespace corvale;
using nlohmann::json;

namespace {

enum class Shape { absent, null, value, wrong };

// Sets the key as the shape says; false when the shape breaks the record (a required key that is
// missing, or any key of a wrong type).
template <typename T>
bool put(FuzzedDataProvider& in, json& record, const char* key, bool required, const T& value, std::optional<T>& kept) {
    const auto shape = static_cast<Shape>(in.ConsumeIntegralInRange(0, 3));
    if (shape == Shape::null) record[key] = nullptr;
    if (shape == Shape::value) {
        record[key] = value;
        kept = value;
    }
    if (shape == Shape::wrong) record[key] = json::array();
    return shape == Shape::value || (!required && shape != Shape::wrong);
}

json toJson(const SimulatorScanner::DeviceMap& devices) {
    json runtimes = json::object();
    for (const auto& [runtime, list] : devices) {
        json records = json::array();
        for (const auto& d : list) {
            json record = {{"udid", d.udid}, {"name", d.name}, {"state", d.state}};
            if (d.isAvailable) record["isAvailable"] = *d.isAvailable;
            if (d.dataPathSize) record["dataPathSize"] = *d.dataPathSize;
            if (d.lastUsedAt) record["lastUsedAt"] = *d.lastUsedAt;
            records.push_back(record);
        }
        runtimes[runtime] = records;
    }
    return {{"devices", runtimes}};
}

std::string text(FuzzedDataProvider& in) {
    // JSON text is UTF-8: keep to ASCII here.
    std::string s = in.ConsumeRandomLengthString(12);
    for (char& c : s) c = static_cast<char>(c & 0x7F);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool()) {
        SimulatorScanner::DeviceMap expected;
        json runtimes = json::object();
        bool valid = true;
        for (int r = in.ConsumeIntegralInRange(0, 3); r > 0; --r) {
            const std::string runtime = "com.apple.CoreSimulator.SimRuntime." + text(in);
            if (runtimes.contains(runtime)) continue;
            json records = json::array();
            auto& list = expected[runtime];
            for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n) {
                json record = json::object();
                std::optional<std::string> udid, name, state, lastUsed;
                std::optional<bool> available;
                std::optional<std::int64_t> bytes;
                valid = put(in, record, "udid", true, text(in), udid) && valid;
                valid = put(in, record, "name", true, text(in), name) && valid;
                valid = put(in, record, "state", true, std::string(in.ConsumeBool() ? "Shutdown" : "Booted"), state) && valid;
                valid = put(in, record, "isAvailable", false, in.ConsumeBool(), available) && valid;
                valid = put(in, record, "dataPathSize", false, in.ConsumeIntegral<std::int64_t>(), bytes) && valid;
                valid = put(in, record, "lastUsedAt", false, text(in), lastUsed) && valid;
                records.push_back(record);
                if (udid && name && state) list.push_back({*udid, *name, *state, available, bytes, lastUsed});
            }
            runtimes[runtime] = records;
        }
        const json root = in.ConsumeBool() ? json{{"devices", runtimes}} : json{{"devices", runtimes}, {"extra", 1}};
        const auto decoded = SimulatorScanner::decodeDevices(root.dump());
        require(decoded.has_value() == valid, "a list is refused exactly when a record breaks a rule");
        if (decoded) require(*decoded == expected, "the devices are the records, by runtime");
        return 0;
    }

    const auto decoded = SimulatorScanner::decodeDevices(in.ConsumeRemainingBytesAsString());
    if (!decoded) return 0;
    const auto again = SimulatorScanner::decodeDevices(toJson(*decoded).dump(-1, ' ', false, json::error_handler_t::replace));
    require(again == decoded, "a decoded list writes back to the same list");
    for (const auto& [runtime, list] : *decoded) {
        for (const auto& device : list) (void)SimulatorScanner::candidate(device);
    }
    return 0;
}
