#include "corvale/running_scanner.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <set>

#include <nlohmann/json.hpp>

#include "corvale/cancel.h"
#include "corvale/process_table.h"
#include "corvale/threads.h"
#include "corvale/running_rules.h"
#include "corvale/shell.h"
#include "corvale/split.h"
#include "running/proc_fs.h"

namespace corvale::RunningScanner {
namespace {

template <class T>
std::optional<T> decimal(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The listeners with the inodes of their listening sockets, so processes sharing one are seen as
// one server. A listener whose socket cannot be found keeps inode 0 and stands alone.
std::vector<RunningRules::Listening> withSockets(const std::vector<Listener>& found) {
    std::vector<RunningRules::Listening> listening;
    if (found.empty()) return listening;
    const auto ports = procfs::listeningPorts();
    std::map<std::int32_t, std::vector<std::uint64_t>> sockets;
    for (const auto& l : found) {
        if (!sockets.contains(l.pid)) sockets[l.pid] = procfs::descriptors(procfs::ProcDir(l.pid)).sockets;
        bool any = false;
        for (const auto inode : sockets[l.pid]) {
            const auto port = ports.find(inode);
            if (port == ports.end() || port->second != l.port) continue;
            listening.push_back({l.pid, l.port, inode});
            any = true;
        }
        if (!any) listening.push_back({l.pid, l.port, 0});
    }
    return listening;
}

}  // namespace

bool isSafeId(std::string_view id) { return !id.empty() && !id.starts_with('-'); }

std::vector<RunningItem> scan() {
    auto table = inBackground([] { return ProcessTable::current(); });
    auto ports = inBackground([] { return withSockets(listeners()); });
    auto simulators = inBackground([] { return bootedSimulators(); });
    auto boxes = inBackground([] { return containers(); });
    auto names = inBackground([] { return desktopNames(); });

    const ProcTable processes = table.get();
    const auto listening = ports.get();
    const auto appNames = names.get();
    std::vector<RunningItem> items;

    items = RunningRules::servers(listening, processes, appNames);
    for (const auto& s : simulators.get()) items.push_back(RunningRules::simulator(s.name, s.udid, processes));
    for (const auto& box : boxes.get()) {
        if (auto item = RunningRules::container(box.id, box.name, box.labels, box.started, box.memory, processes)) {
            items.push_back(std::move(*item));
        }
    }

    // Two listeners below the same top process share an id: the first one stays.
    std::set<std::string> ids;
    std::erase_if(items, [&](const RunningItem& item) { return !ids.insert(item.id).second; });
    return RunningRules::sorted(std::move(items));
}

std::vector<Listener> listeners() {
    const auto result = Shell::run(
        "lsof", {"-nP", "-iTCP", "-sTCP:LISTEN", "-a", "-u", std::to_string(::getuid()), "-F", "pn"}, 20);
    return parseListeners(result.text());
}

std::vector<Listener> parseListeners(std::string_view text) {
    std::vector<Listener> found;
    std::set<std::pair<std::int32_t, int>> seen;
    std::optional<std::int32_t> pid;
    for (const auto line : splitLines(text)) {
        if (line.starts_with('p')) {
            pid = decimal<std::int32_t>(line.substr(1));
        } else if (line.starts_with('n') && pid) {
            const auto colon = line.rfind(':');
            if (colon == std::string_view::npos) continue;
            const auto port = decimal<int>(line.substr(colon + 1));
            if (port && seen.insert({*pid, *port}).second) found.push_back({*pid, *port});
        }
    }
    return found;
}

std::vector<Simulator> bootedSimulators() {
    if (!Shell::find("xcrun", Shell::effectivePath())) return {};
    const auto result = Shell::run("xcrun", {"simctl", "list", "devices", "booted", "-j"}, 20);
    if (!result.ok()) return {};
    return parseSimulators(result.stdout);
}

std::vector<Simulator> parseSimulators(std::string_view json) {
    std::vector<Simulator> booted;
    try {
        // Ordered, so runtimes keep the order the tool printed them in.
        const auto list = nlohmann::ordered_json::parse(json);
        for (const auto& [runtime, devices] : list.at("devices").items()) {
            if (!devices.is_array()) return {};
            for (const auto& device : devices) {
                auto name = device.at("name").get<std::string>();
                auto udid = device.at("udid").get<std::string>();
                const auto state = device.at("state").get<std::string>();
                if (state == "Booted" && isSafeId(udid)) booted.push_back({std::move(name), std::move(udid)});
            }
        }
    } catch (const nlohmann::json::exception&) {
        return {};
    }
    std::stable_sort(booted.begin(), booted.end(),
                     [](const Simulator& a, const Simulator& b) { return a.name < b.name; });
    return booted;
}

}  // namespace corvale::RunningScanner
