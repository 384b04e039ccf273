/*
 * Gathers everything left running. It reads the process table, booted simulators, containers and
 * desktop app names in parallel. Listening sockets become server items through RunningRules, then
 * simulator and container items are added; duplicate ids are dropped and the result is sorted.
 * listening() joins each process's socket inodes with the system's listening ports, and
 * listeners() reduces that to distinct pid and port pairs.
 */
#include "corvale/running_scanner.h"

#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "corvale/process_table.h"
#include "corvale/running_rules.h"
#include "corvale/shell.h"
#include "corvale/split.h"
#include "corvale/threads.h"
#include "running/proc_fs.h"

namespace corvale::RunningScanner {

// Accepts any non-empty id that does not begin with '-'.
bool isSafeId(std::string_view id) { return !id.empty() && !id.starts_with('-'); }

std::vector<RunningItem> scan() {
    // All four reads start at once; each get() below waits only for the result it needs.
    auto table = inBackground([] { return ProcessTable::current(); });
    auto simulators = inBackground([] { return bootedSimulators(); });
    auto boxes = inBackground([] { return containers(); });
    auto names = inBackground([] { return desktopNames(); });

    const ProcTable processes = table.get();
    const auto appNames = names.get();
    std::vector<RunningItem> items =
        RunningRules::servers(listening(processes), processes, appNames);
    for (const auto& s : simulators.get()) items.push_back(RunningRules::simulator(s.name, s.udid, processes));
    for (const auto& box : boxes.get()) {
        if (auto item = RunningRules::container(box.id, box.name, box.labels, box.started, box.memory, processes)) {
            items.push_back(std::move(*item));
        }
    }

    // Two listeners below the same top process share an id: the first one stays.
    std::set<std::string> ids;
    // Items are built as servers, then simulators, then containers, so the first item of each id
    // in that order is the one that survives.
    std::erase_if(items, [&](const RunningItem& item) { return !ids.insert(item.id).second; });
    return RunningRules::sorted(std::move(items));
}

std::vector<RunningRules::Listening> listening(const ProcTable& table) {
    const auto ports = procfs::listeningPorts();
    std::vector<RunningRules::Listening> found;
    // The same inode held by two processes still gives one entry for each process.
    std::set<std::pair<std::int32_t, std::uint64_t>> seen;  // a socket held on two descriptors
    for (const auto& [pid, proc] : table) {
        for (const auto inode : proc.sockets) {
            const auto port = ports.find(inode);
            if (port != ports.end() && seen.insert({pid, inode}).second)
                found.push_back({pid, port->second, inode});
        }
    }
    return found;
}

std::vector<Listener> listeners() {
    std::vector<Listener> found;
    for (const auto& l : listening(ProcessTable::current())) {
        const Listener listener{l.pid, l.port};
        // A linear search keeps first-seen order, and a pid listening on one port through two
        // sockets appears once.
        if (std::find(found.begin(), found.end(), listener) == found.end())
            found.push_back(listener);
    }
    return found;
}

std::vector<Simulator> bootedSimulators() {
    // With no xcrun on the effective path, nothing is run and no simulators are reported.
    if (!Shell::find("xcrun", Shell::effectivePath())) return {};
    const auto result = Shell::run("xcrun", {"simctl", "list", "devices", "booted", "-j"}, 20);
    // A failed run gives an empty list instead of a partial one.
    if (!result.ok()) return {};
    return parseSimulators(result.stdout);
}

std::vector<Simulator> parseSimulators(std::string_view json) {
    std::vector<Simulator> booted;
    try {
        // Ordered, so runtimes keep the order the tool printed them in.
        const auto list = nlohmann::ordered_json::parse(json);
        // A missing field or a wrong type throws and empties the result; a runtime whose device
        // list is not an array discards every device found so far.
        for (const auto& [runtime, devices] : list.at("devices").items()) {
            if (!devices.is_array()) return {};
            for (const auto& device : devices) {
                auto name = device.at("name").get<std::string>();
                auto udid = device.at("udid").get<std::string>();
                const auto state = device.at("state").get<std::string>();
                // Only booted devices with ids that pass isSafeId are kept.
                if (state == "Booted" && isSafeId(udid)) booted.push_back({std::move(name), std::move(udid)});
            }
        }
    } catch (const nlohmann::json::exception&) {
        return {};
    }
    // Sorts by name; devices with equal names keep the order of the runtimes in the JSON.
    std::stable_sort(booted.begin(), booted.end(),
                     [](const Simulator& a, const Simulator& b) { return a.name < b.name; });
    return booted;
}

}  // namespace corvale::RunningScanner
