// Listening processes as server items: which processes make one server, what a stop of it signals
// and what memory it holds. Each process belongs to one item at most, so nothing is counted twice.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "corvale/running_rules.h"
#include "running/signal_guard.h"

namespace corvale::RunningRules {
namespace {

// One listening server before it is an item: the processes holding its sockets, the master that
// names it, its ports and its owner (none when it is not listed: an application, a coding agent's,
// a system process, no project, or an orphan nothing says a terminal started).
struct Candidate {
    const Proc* master = nullptr;
    std::vector<const Proc*> members;  // its listening processes
    std::vector<int> ports;
    std::optional<Ownership> ownership;
    // A kernel, a process manager's app: its own item even below another server.
    bool apart = false;
    std::size_t root = 0;  // the candidate whose item it is part of: itself, or a server above it
};

bool carriesSession(const Proc& proc) {
    return proc.env.contains("SHLVL") || proc.env.contains("TERM") || proc.env.contains("CLAUDECODE");
}

// Evidence that whatever started the process is gone: it made no session of its own, and its
// session's leader has ended. TERM or SHLVL alone prove nothing.
bool leftBehind(const Proc& proc) {
    return !proc.leadsSession() && !proc.sessionLeaderRuns;
}

ProcessMark mark(const Proc& proc) {
    return {proc.pid, proc.started};
}

std::string portText(std::vector<int> ports) {
    if (ports.empty()) return "";
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return fmt::format(" \u00b7 port {}", fmt::join(ports, ", "));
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

// The owner of a listening process when it is listed: none for an application (a client of the
// user's display, a program in an application folder or one a desktop entry starts), a system
// process, a coding agent, what runs no project, what a running agent started, or an orphan
// nothing says a terminal or an agent started.
std::optional<Ownership> listedOwner(const Proc& proc, const ProcTable& table, const AppNames& names) {
    if (proc.displayClient || appName(proc.path) || appName(proc.script) ||
        entryName(proc, names) || isSystem(proc.path) || agent(proc) || !runsProject(proc)) {
        return std::nullopt;
    }
    auto found = owner(proc, table, names);
    if (found.owner.kind == Owner::Kind::liveAgent) return std::nullopt;
    if (found.owner.kind == Owner::Kind::orphan && !carriesSession(proc) && !carriesSession(found.top)) {
        return std::nullopt;
    }
    return found;
}

// The process manager that decided a candidate's owner, if one did.
std::optional<std::string> managerAbove(const Candidate& candidate, const ProcTable& table) {
    const auto decider = table.find(candidate.ownership->decider);
    return decider == table.end() ? std::nullopt : processManager(decider->second);
}

// Joins each listed candidate below another listed server (a child listening on a port of its
// own, with nothing but runners and plain programs between) to that server's item.
void joinNested(std::vector<Candidate>& candidates, const ProcTable& table, const AppNames& names) {
    std::map<std::int32_t, std::size_t> listed;  // a listed candidate's listening processes and master
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        candidates[i].root = i;
        if (!candidates[i].ownership) continue;
        listed.emplace(candidates[i].master->pid, i);
        for (const Proc* member : candidates[i].members) listed.emplace(member->pid, i);
    }
    for (auto& candidate : candidates) {
        if (!candidate.ownership || candidate.apart) continue;
        std::set<std::int32_t> seen;
        for (auto at = table.find(candidate.master->ppid); at != table.end() && at->first > 1;
             at = table.find(at->second.ppid)) {
            if (!seen.insert(at->first).second || isPlaceOfWork(at->second, names) || isSystem(at->second.path)) {
                break;
            }
            if (const auto above = listed.find(at->first); above != listed.end()) {
                candidate.root = above->second;
                break;
            }
        }
    }
    // The outermost server; a loop of parents (which the kernel never makes) joins nothing.
    std::vector<std::size_t> roots(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        std::set<std::size_t> passed{i};
        auto root = i;
        while (candidates[root].root != root && passed.insert(candidates[root].root).second) {
            root = candidates[root].root;
        }
        roots[i] = candidates[root].root == root ? root : i;
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) candidates[i].root = roots[i];
}

// The processes below a server's own that a stop of it ends too, in the order met: its workers and
// what they started, down to (and never into) another item's processes, a place of work or a
// process the signal guard would refuse.
std::vector<const Proc*> followers(const std::vector<const Proc*>& starts, const std::set<std::int32_t>& own,
                                   const std::set<std::int32_t>& others, const ProcTable& table,
                                   const AppNames& names) {
    std::unordered_map<std::int32_t, std::vector<const Proc*>> children;
    for (const auto& [pid, row] : table) children[row.ppid].push_back(&row);
    std::vector<const Proc*> found;
    std::set<std::int32_t> seen(own.begin(), own.end());
    std::vector<const Proc*> stack(starts.rbegin(), starts.rend());
    while (!stack.empty()) {
        const Proc* proc = stack.back();
        stack.pop_back();
        if (!own.contains(proc->pid)) {
            if (!seen.insert(proc->pid).second || others.contains(proc->pid) || isPlaceOfWork(*proc, names) ||
                !mayStop(*proc, table, own)) {
                continue;
            }
            found.push_back(proc);
        }
        const auto kids = children.find(proc->pid);
        if (kids != children.end()) stack.insert(stack.end(), kids->second.rbegin(), kids->second.rend());
    }
    return found;
}

// Where to stop an item that Stop must not end, or none. `mine` holds all of the item's processes.
std::optional<std::string> stopElsewhere(const Candidate& candidate,
                                         const std::vector<const Proc*>& chain,
                                         const std::set<std::int32_t>& mine,
                                         const ProcTable& table) {
    const auto& owned = candidate.ownership->owner;
    if (auto command = processManager(*candidate.master)) return "Stop it with " + *command + ".";
    if (auto command = managerAbove(candidate, table)) return "Stop it with " + *command + ".";
    if (isKernel(*candidate.master)) {
        return owned.kind == Owner::Kind::named ? "Stop it in " + owned.name + "."
                                                : std::string("Stop it in the notebook it belongs to.");
    }
    // The terminal's own script that runs it, kept by what else it runs, would start it again.
    const auto above = table.find(chain.front()->ppid);
    const bool scriptStays = above != table.end() && isTerminalScript(above->second) &&
                             runs(above->second, *chain.front());
    if (!scriptStays && std::all_of(chain.begin(), chain.end(), [&](const Proc* proc) {
            return mayStop(*proc, table, mine);
        })) {
        return std::nullopt;
    }
    return owned.kind == Owner::Kind::named
               ? "Stop can't end it safely: stop it in " + owned.name + "."
               : std::string("Stop can't end it safely: stop it where it was started.");
}

RunningItem itemOf(const Candidate& candidate, const std::vector<Candidate>& candidates, std::size_t index,
                   const ProcTable& table, const AppNames& names) {
    const Proc& proc = *candidate.master;
    const auto& [owned, top, runners, decider] = *candidate.ownership;
    RunningItem item;
    item.kind = RunningItem::Kind::server;
    if (owned.kind == Owner::Kind::named) {
        item.group = RunningItem::Group::check;
        item.origin = "started in " + owned.name;
    } else {
        item.group = leftBehind(proc) && leftBehind(top) ? RunningItem::Group::leftRunning : RunningItem::Group::check;
    }

    // Its processes: the runners from top down, the master, then what follows them; other items'
    // processes are theirs.
    std::vector<const Proc*> chain;
    for (const auto pid : runners) chain.push_back(&table.at(pid));
    chain.push_back(&proc);
    std::set<std::int32_t> own, others;
    std::vector<const Proc*> starts{&proc};
    starts.insert(starts.end(), candidate.members.begin(), candidate.members.end());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& c = candidates[i];
        if (!c.ownership || i == index) continue;
        if (c.root == index) {
            starts.insert(starts.end(), c.members.begin(), c.members.end());
            continue;
        }
        others.insert(c.ownership->runners.begin(), c.ownership->runners.end());
        others.insert(c.master->pid);
        for (const Proc* member : c.members) others.insert(member->pid);
    }
    for (const Proc* p : chain) own.insert(p->pid);
    const auto rest = followers(starts, own, others, table, names);

    // Its ports, also those of listening processes below it that are no item of their own.
    std::set<std::int32_t> mine(own);
    for (const Proc* p : rest) mine.insert(p->pid);
    std::vector<int> ports;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& c = candidates[i];
        const bool below = std::any_of(c.members.begin(), c.members.end(), [&](const Proc* member) {
            return mine.contains(member->pid);
        });
        if (c.ownership ? c.root == index : below) ports.insert(ports.end(), c.ports.begin(), c.ports.end());
    }

    item.id =
        fmt::format("server-{}-{}", top.pid, static_cast<std::int64_t>(std::trunc(top.started)));
    item.title = label(proc) + portText(ports);
    const auto madeBy = maker(proc);
    item.maker = madeBy ? madeBy : maker(top);
    if (const auto& cwd = proc.cwd ? proc.cwd : top.cwd) item.folder = std::filesystem::path(*cwd);
    item.started = top.started;
    std::vector<ProcessMark> marks, workers;
    for (const Proc* p : chain) {
        marks.push_back(mark(*p));
        item.memory += p->rss;
    }
    for (const Proc* p : rest) {
        workers.push_back(mark(*p));
        item.memory += p->rss;
    }
    item.target = RunningItem::Target::processes(std::move(marks), std::move(workers));
    item.stopElsewhere = stopElsewhere(candidate, chain, mine, table);
    return item;
}

std::vector<RunningItem> itemsOf(std::vector<Candidate> candidates, const ProcTable& table, const AppNames& names) {
    for (auto& candidate : candidates) {
        candidate.ownership = listedOwner(*candidate.master, table, names);
        candidate.apart = candidate.ownership && (isKernel(*candidate.master) || managerAbove(candidate, table));
    }
    joinNested(candidates, table, names);
    std::vector<RunningItem> items;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (candidates[i].ownership && candidates[i].root == i) {
            items.push_back(itemOf(candidates[i], candidates, i, table, names));
        }
    }
    return items;
}

}  // namespace

std::optional<RunningItem> server(std::int32_t pid, const std::vector<int>& ports, const ProcTable& table,
                                  const AppNames& names) {
    const auto found = table.find(pid);
    if (found == table.end()) return std::nullopt;
    Candidate candidate;
    candidate.master = &found->second;
    candidate.members = {candidate.master};
    candidate.ports = ports;
    auto items = itemsOf({candidate}, table, names);
    if (items.empty()) return std::nullopt;
    return std::move(items.front());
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

    std::vector<Candidate> candidates;
    for (std::size_t server = 0; server < pids.size(); ++server) {
        if (first(server) != server) continue;
        Candidate candidate;
        for (std::size_t index = server; index < pids.size(); ++index) {
            if (first(index) != server) continue;
            candidate.ports.insert(candidate.ports.end(), ports[index].begin(), ports[index].end());
            if (const auto row = table.find(pids[index]); row != table.end()) candidate.members.push_back(&row->second);
        }
        if (candidate.members.empty()) continue;
        candidate.master = masterOf(candidate.members, table);
        candidates.push_back(std::move(candidate));
    }
    return itemsOf(std::move(candidates), table, names);
}

}  // namespace corvale::RunningRules
