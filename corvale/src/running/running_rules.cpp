#include "corvale/running_rules.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "corvale/worktree_rules.h"
#include "running/signal_guard.h"

namespace corvale::RunningRules {
namespace {

constexpr std::string_view workingDirLabel = "com.docker.compose.project.working_dir";
constexpr std::string_view serviceLabel = "com.docker.compose.service";

bool carriesSession(const Proc& proc) {
    return proc.env.contains("SHLVL") || proc.env.contains("TERM") || proc.env.contains("CLAUDECODE");
}

ProcessMark mark(const Proc& proc) { return {proc.pid, proc.started}; }

std::optional<std::string> label(const std::map<std::string, std::string>& labels, std::string_view name) {
    const auto found = labels.find(std::string(name));
    if (found == labels.end()) return std::nullopt;
    return found->second;
}

std::string portText(std::vector<int> ports) {
    if (ports.empty()) return "";
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return fmt::format(" \u00b7 port {}", fmt::join(ports, ", "));
}

// Resident bytes of the processes and all their descendants, each counted once.
std::int64_t memoryOf(std::vector<std::int32_t> stack, const ProcTable& table) {
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> children;
    for (const auto& [pid, row] : table) children[row.ppid].push_back(pid);
    std::set<std::int32_t> seen;
    std::int64_t total = 0;
    while (!stack.empty()) {
        const auto pid = stack.back();
        stack.pop_back();
        if (!seen.insert(pid).second) continue;
        if (const auto row = table.find(pid); row != table.end()) total += row->second.rss;
        if (const auto kids = children.find(pid); kids != children.end()) {
            stack.insert(stack.end(), kids->second.begin(), kids->second.end());
        }
    }
    return total;
}

// Whether the signal guard would let Stop signal the process, by what the table tells of it (the
// user's own processes, none ended; a controlling terminal other than a pseudo-terminal is not
// seen here, and matters only for a shell leading its session).
bool stoppable(const Proc& proc, const ProcTable& table) {
    ProcessFacts::Children children;
    if (proc.leadsSession()) {
        for (const auto& [pid, row] : table) {
            if (row.ppid != proc.pid) continue;
            children.any = true;
            children.others = children.others || row.path != proc.path;
        }
    }
    return mayStop(ProcessFacts::of(proc, {}, proc.pty.has_value(), children));
}

bool isAncestor(std::int32_t ancestor, const Proc& proc, const ProcTable& table) {
    std::set<std::int32_t> seen;
    for (auto pid = proc.ppid; pid > 0 && seen.insert(pid).second;) {
        if (pid == ancestor) return true;
        const auto row = table.find(pid);
        if (row == table.end()) return false;
        pid = row->second.ppid;
    }
    return false;
}

// The process that owns the others of a server's processes: one that is an ancestor of all the
// others; else their common parent when it runs the same program (a master that let go of its
// copy of the socket); else the oldest.
const Proc* masterOf(const std::vector<const Proc*>& members, const ProcTable& table) {
    for (const Proc* candidate : members) {
        if (std::all_of(members.begin(), members.end(), [&](const Proc* other) {
                return other == candidate || isAncestor(candidate->pid, *other, table);
            })) {
            return candidate;
        }
    }
    const auto parent = table.find(members.front()->ppid);
    if (parent != table.end() && std::all_of(members.begin(), members.end(), [&](const Proc* member) {
            return member->ppid == parent->first && member->path == parent->second.path;
        })) {
        return &parent->second;
    }
    return *std::min_element(members.begin(), members.end(), [](const Proc* a, const Proc* b) {
        return a->started != b->started ? a->started < b->started : a->pid < b->pid;
    });
}

std::optional<RunningItem> serverOf(const Proc& proc, const std::vector<int>& ports,
                                    const std::vector<const Proc*>& workers, const ProcTable& table,
                                    const AppNames& names) {
    // An application: a client of the user's display, or a program a desktop entry starts,
    // wherever it lies.
    if (proc.displayClient || appName(proc.path) || entryName(proc, names) || isSystem(proc.path) || agent(proc) ||
        !runsProject(proc)) {
        return std::nullopt;
    }
    const auto madeBy = maker(proc);

    const auto [owned, top] = owner(proc, table, names);
    RunningItem item;
    switch (owned.kind) {
        case Owner::Kind::liveAgent: return std::nullopt;
        case Owner::Kind::named:
            item.group = RunningItem::Group::check;
            item.origin = "started in " + owned.name;
            break;
        case Owner::Kind::orphan:
            if (!carriesSession(proc) && !carriesSession(top)) return std::nullopt;
            item.group = RunningItem::Group::leftRunning;
            break;
    }
    item.id = fmt::format("server-{}-{}", top.pid, static_cast<std::int64_t>(std::trunc(top.started)));
    item.kind = RunningItem::Kind::server;
    item.title = RunningRules::label(proc) + portText(ports);
    item.maker = madeBy ? madeBy : maker(top);
    if (const auto& cwd = proc.cwd ? proc.cwd : top.cwd) item.folder = std::filesystem::path(*cwd);
    item.started = top.started;
    std::vector<std::int32_t> roots{top.pid};
    std::vector<ProcessMark> workerMarks;
    for (const Proc* worker : workers) {
        roots.push_back(worker->pid);
        if (worker->pid != top.pid && worker->pid != proc.pid) workerMarks.push_back(mark(*worker));
    }
    item.memory = memoryOf(std::move(roots), table);
    item.target = RunningItem::Target::processes(
        top.pid != proc.pid ? std::vector{mark(top), mark(proc)} : std::vector{ProcessMark{top.pid, proc.started}},
        std::move(workerMarks));
    if (!stoppable(top, table) || !stoppable(proc, table)) {
        item.stopElsewhere = owned.kind == Owner::Kind::named
                                 ? "Stop can't end it safely: stop it in " + owned.name + "."
                                 : std::string("Stop can't end it safely: stop it where it was started.");
    }
    return item;
}

}  // namespace

std::optional<RunningItem> server(std::int32_t pid, const std::vector<int>& ports, const ProcTable& table,
                                  const AppNames& names) {
    const auto found = table.find(pid);
    if (found == table.end()) return std::nullopt;
    return serverOf(found->second, ports, {}, table, names);
}

std::vector<RunningItem> servers(const std::vector<Listening>& listening, const ProcTable& table,
                                 const AppNames& names) {
    // Each process once, in the order it first listens, with its ports; processes that hold one
    // socket are joined into one server, under the first of them to listen.
    std::vector<std::int32_t> pids;
    std::vector<std::vector<int>> ports;
    std::vector<std::size_t> joined;  // index to an earlier index of its server, or to itself
    std::map<std::int32_t, std::size_t> indices;
    std::map<std::uint64_t, std::size_t> holders;  // socket to the first index holding it
    const auto first = [&](std::size_t index) {
        while (joined[index] != index) index = joined[index];
        return index;
    };
    for (const auto& l : listening) {
        const auto [at, isNew] = indices.emplace(l.pid, pids.size());
        if (isNew) {
            pids.push_back(l.pid);
            ports.emplace_back();
            joined.push_back(at->second);
        }
        ports[at->second].push_back(l.port);
        if (l.socket == 0) continue;
        const auto [held, isFirst] = holders.emplace(l.socket, at->second);
        if (isFirst) continue;
        const auto a = first(held->second), b = first(at->second);
        joined[std::max(a, b)] = std::min(a, b);
    }

    std::vector<RunningItem> items;
    for (std::size_t server = 0; server < pids.size(); ++server) {
        if (first(server) != server) continue;
        std::vector<const Proc*> members;
        std::vector<int> allPorts;
        for (std::size_t index = server; index < pids.size(); ++index) {
            if (first(index) != server) continue;
            allPorts.insert(allPorts.end(), ports[index].begin(), ports[index].end());
            if (const auto row = table.find(pids[index]); row != table.end()) members.push_back(&row->second);
        }
        if (members.empty()) continue;
        const Proc* master = masterOf(members, table);
        std::vector<const Proc*> workers;
        std::copy_if(members.begin(), members.end(), std::back_inserter(workers),
                     [&](const Proc* member) { return member != master; });
        if (auto item = serverOf(*master, allPorts, workers, table, names)) items.push_back(std::move(*item));
    }
    return items;
}

RunningItem simulator(const std::string& name, const std::string& udid, const ProcTable& table) {
    RunningItem item;
    item.id = "simulator-" + udid;
    item.kind = RunningItem::Kind::simulator;
    item.title = "Simulator " + name;
    bool xcodeOpen = false;
    bool testRunning = false;
    for (const auto& [pid, proc] : table) {
        xcodeOpen = xcodeOpen || appName(proc.path) == "Xcode";
        testRunning = testRunning || lastComponent(proc.path) == "xcodebuild";
        const bool runsDevice = lastComponent(proc.path) == "launchd_sim" &&
                                std::any_of(proc.args.begin(), proc.args.end(), [&](const std::string& arg) {
                                    return arg.find(udid) != std::string::npos;
                                });
        if (!runsDevice) continue;
        item.started = item.started ? std::min(*item.started, proc.started) : proc.started;
        item.memory += memory(proc, table);
    }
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
        const std::string inside = *dir + "/";
        for (const auto& [pid, proc] : table) {
            if (proc.cwd && (*proc.cwd == *dir || proc.cwd->starts_with(inside)) && agent(proc)) return std::nullopt;
        }
        item.folder = std::filesystem::path(*dir);
    }
    const bool testRun = isTestRun(name, labels);
    item.id = "container-" + id;
    item.kind = RunningItem::Kind::container;
    item.title = label(labels, serviceLabel).value_or(name) + " container";
    if (testRun) {
        item.origin = "left by a test run";
    } else if (!item.maker) {
        item.origin = "Docker";
    }
    item.started = started;
    item.memory = memory;
    item.group = !item.maker && !testRun ? RunningItem::Group::check : RunningItem::Group::leftRunning;
    item.target = RunningItem::Target::container(id);
    return item;
}

std::vector<RunningItem> sorted(std::vector<RunningItem> items) {
    std::stable_sort(items.begin(), items.end(), [](const RunningItem& a, const RunningItem& b) {
        if (a.group != b.group) return a.group < b.group;
        return a.memory > b.memory;
    });
    return items;
}

std::int64_t memory(const Proc& proc, const ProcTable& table) { return memoryOf({proc.pid}, table); }

bool isTestRun(const std::string& name, const std::map<std::string, std::string>& labels) {
    if (label(labels, "org.testcontainers") == "true") return true;
    const auto end = name.find_last_not_of('-');
    if (end == std::string::npos) return false;
    const auto trimmed = std::string_view(name).substr(0, end + 1);
    const auto piece = trimmed.substr(trimmed.rfind('-') == std::string_view::npos ? 0 : trimmed.rfind('-') + 1);
    return piece.size() >= 10 && piece.size() <= 13 &&
           std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace corvale::RunningRules
