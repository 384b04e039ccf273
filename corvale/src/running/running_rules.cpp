/*
 * Builds RunningItem rows for booted simulators and Docker containers from the process table. It
 * also sums memory over process subtrees, orders items for display, and recognises test-run
 * containers by label or by name. A simulator's start time and memory come from the launchd_sim
 * processes whose arguments carry its udid. A container whose Compose folder holds a process for
 * which agent() is true is left out entirely.
 */
#include "corvale/running_rules.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "corvale/worktree_rules.h"

namespace corvale::RunningRules {
namespace {

// Compose labels naming the project folder and the service.
constexpr std::string_view workingDirLabel = "com.docker.compose.project.working_dir";
constexpr std::string_view serviceLabel = "com.docker.compose.service";

// Returns a copy of the label's value, or none when the label is absent.
std::optional<std::string> label(const std::map<std::string, std::string>& labels, std::string_view name) {
    const auto found = labels.find(std::string(name));
    if (found == labels.end()) return std::nullopt;
    return found->second;
}

// Resident bytes of the processes and all their descendants, each counted once.
std::int64_t memoryOf(std::vector<std::int32_t> stack, const ProcTable& table) {
    // Builds a child index by parent once per call, so the walk below does not rescan the table.
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> children;
    for (const auto& [pid, row] : table) children[row.ppid].push_back(pid);
    std::set<std::int32_t> seen;
    std::int64_t total = 0;
    while (!stack.empty()) {
        const auto pid = stack.back();
        stack.pop_back();
        // A pid reached twice, whether listed twice at the start or through a ppid loop, is
        // counted once.
        if (!seen.insert(pid).second) continue;
        // A pid missing from the table adds no memory, but its indexed children are still walked.
        if (const auto row = table.find(pid); row != table.end()) total += row->second.rss;
        if (const auto kids = children.find(pid); kids != children.end()) {
            stack.insert(stack.end(), kids->second.begin(), kids->second.end());
        }
    }
    return total;
}

}  // namespace

RunningItem simulator(const std::string& name, const std::string& udid, const ProcTable& table) {
    RunningItem item;
    item.id = "simulator-" + udid;
    item.kind = RunningItem::Kind::simulator;
    item.title = "Simulator " + name;
    bool xcodeOpen = false;
    bool testRunning = false;
    for (const auto& [pid, proc] : table) {
        // Both flags are set from any process in the table, whichever device it serves.
        xcodeOpen = xcodeOpen || appName(proc.path) == "Xcode";
        testRunning = testRunning || lastComponent(proc.path) == "xcodebuild";
        // A device process is a launchd_sim whose arguments contain the udid as a substring.
        const bool runsDevice = lastComponent(proc.path) == "launchd_sim" &&
                                std::any_of(proc.args.begin(), proc.args.end(), [&](const std::string& arg) {
                                    return arg.find(udid) != std::string::npos;
                                });
        if (!runsDevice) continue;
        // Keeps the earliest start among the device's processes and adds each one's subtree
        // memory.
        item.started = item.started ? std::min(*item.started, proc.started) : proc.started;
        item.memory += memory(proc, table);
    }
    // Xcode being open takes precedence over a running test. With neither, origin and group are
    // left as constructed.
    if (xcodeOpen) {
        item.origin = "Xcode is open";
        item.group = RunningItem::Group::check;
    } else if (testRunning) {
        item.origin = "a test is running";
        item.group = RunningItem::Group::check;
    }
    item.target = RunningItem::Target::simulator(udid);
    return item;
}

std::optional<RunningItem> container(const std::string& id, const std::string& name,
                                     const std::map<std::string, std::string>& labels, std::optional<Date> started,
                                     std::int64_t memory, const ProcTable& table) {
    RunningItem item;
    // An empty folder label names no folder (and would otherwise cover every agent's folder).
    if (const auto dir = label(labels, workingDirLabel); dir && !dir->empty()) {
        item.maker = WorktreeRules::maker(*dir);
        // The trailing slash keeps /a/bc from counting as inside /a/b.
        const std::string inside = *dir + "/";
        for (const auto& [pid, proc] : table) {
            if (proc.cwd && (*proc.cwd == *dir || proc.cwd->starts_with(inside)) && agent(proc)) return std::nullopt;
        }
        item.folder = std::filesystem::path(*dir);
    }
    const bool testRun = isTestRun(name, labels);
    item.id = "container-" + id;
    item.kind = RunningItem::Kind::container;
    // The title comes from the service label, or from the container name when that label is
    // absent.
    item.title = label(labels, serviceLabel).value_or(name) + " container";
    if (testRun) {
        item.origin = "left by a test run";
    } else if (!item.maker) {
        item.origin = "Docker";
    }
    item.started = started;
    item.memory = memory;
    // A container is asked to be checked only when it has neither a maker nor a test run; for
    // example, a plain container with no Compose folder.
    item.group = !item.maker && !testRun ? RunningItem::Group::check : RunningItem::Group::leftRunning;
    item.target = RunningItem::Target::container(id);
    return item;
}

std::vector<RunningItem> sorted(std::vector<RunningItem> items) {
    // Sorts by ascending group enum value, then by larger memory first; items that tie keep their
    // input order.
    std::stable_sort(items.begin(), items.end(), [](const RunningItem& a, const RunningItem& b) {
        if (a.group != b.group) return a.group < b.group;
        return a.memory > b.memory;
    });
    return items;
}

std::int64_t memory(const Proc& proc, const ProcTable& table) { return memoryOf({proc.pid}, table); }

bool isTestRun(const std::string& name, const std::map<std::string, std::string>& labels) {
    // The testcontainers label counts only when its value is exactly "true".
    if (label(labels, "org.testcontainers") == "true") return true;
    // A name that is empty or made only of dashes is not a test run.
    const auto end = name.find_last_not_of('-');
    if (end == std::string::npos) return false;
    const auto trimmed = std::string_view(name).substr(0, end + 1);
    // The piece is what follows the last dash, or the whole name if there is no dash. For example,
    // "db-1234567890--" trims to "db-1234567890", giving the 10-digit piece "1234567890", which is
    // true; "db-12345" is false.
    const auto piece = trimmed.substr(trimmed.rfind('-') == std::string_view::npos ? 0 : trimmed.rfind('-') + 1);
    return piece.size() >= 10 && piece.size() <= 13 &&
           std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace corvale::RunningRules
