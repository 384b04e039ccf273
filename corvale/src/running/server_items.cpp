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

// Evidence that whatever started the process is gone: it runs in a job of a session whose leader
// has ended. In its session's first process group it lost that leader by its own doing (a daemon
// forks again after making the session) or with its terminal's own command: nothing says that
// where it came from is gone. TERM or SHLVL alone prove nothing.
bool leftBehind(const Proc& proc) {
    const bool sessionsOwnGroup = proc.sid > 0 && proc.pgid == proc.sid;
    return !proc.leadsSession() && !proc.sessionLeaderRuns && !sessionsOwnGroup;
}

ProcessMark mark(const Proc& proc) {
    return {proc.pid, proc.started, proc.startTicks};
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
// user's display, a program in an application folder or one a desktop entry starts, or a child
// running the program of the application that started it), a debugger, a process in a container,
// a system process, a coding agent, what runs no project, what a running agent started, or an
// orphan nothing says a terminal or an agent started.
std::optional<Ownership> listedOwner(const Proc& proc, const ProcTable& table, const AppNames& names) {
    if (proc.displayClient || proc.debugger || proc.contained || appName(proc.path) ||
        appName(proc.script) || entryName(proc, names) || isSystem(proc.path) || agent(proc) ||
        !runsProject(proc)) {
        return std::nullopt;
    }
    auto found = owner(proc, table, names);
    if (found.owner.kind == Owner::Kind::liveAgent) return std::nullopt;
    if (found.owner.kind == Owner::Kind::orphan && !carriesSession(proc) && !carriesSession(found.top)) {
        return std::nullopt;
    }
    if (const auto decider = table.find(found.decider);
        decider != table.end() && isApplication(decider->second, names)) {
        const auto program = programPath(proc);
        if (!program.empty() && program == programPath(decider->second)) return std::nullopt;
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

// The processes below `starts` (they included), each once.
std::vector<const Proc*> descendants(const std::vector<const Proc*>& starts,
                                     const ProcTable& table) {
    std::unordered_map<std::int32_t, std::vector<const Proc*>> children;
    for (const auto& [pid, row] : table) children[row.ppid].push_back(&row);
    std::vector<const Proc*> found;
    std::set<std::int32_t> seen;
    std::vector<const Proc*> stack(starts.begin(), starts.end());
    while (!stack.empty()) {
        const Proc* proc = stack.back();
        stack.pop_back();
        if (!seen.insert(proc->pid).second) continue;
        found.push_back(proc);
        if (const auto kids = children.find(proc->pid); kids != children.end()) {
            stack.insert(stack.end(), kids->second.begin(), kids->second.end());
        }
    }
    return found;
}

// The runner above `proc` that another line also runs below (concurrently, a Procfile runner,
// make running two servers): ending one line would leave it to end the others or run on without
// them, so it is where to stop them. None when a place of work, a system process or the top of
// the table comes first.
const Proc* runnerOfLines(const Proc& proc, const std::set<std::int32_t>& others,
                          const ProcTable& table, const AppNames& names) {
    std::set<std::int32_t> aboveOthers(others);
    for (const auto pid : others) {
        std::set<std::int32_t> seen;
        for (auto at = table.find(pid); at != table.end() && seen.insert(at->first).second;
             at = table.find(at->second.ppid)) {
            aboveOthers.insert(at->second.ppid);
        }
    }
    std::set<std::int32_t> seen{proc.pid};
    for (auto at = table.find(proc.ppid);
         at != table.end() && at->first > 1 && seen.insert(at->first).second;
         at = table.find(at->second.ppid)) {
        if (isPlaceOfWork(at->second, names) || isSystem(at->second.path)) return nullptr;
        if (aboveOthers.contains(at->first)) return &at->second;
    }
    return nullptr;
}

// The name of a runner of several lines: a shell running them is named by what runs it.
std::optional<std::string> runnerName(const Proc* runner, const ProcTable& table,
                                      const AppNames& names) {
    while (isShell(lastComponent(runner->path))) {
        const auto parent = table.find(runner->ppid);
        if (parent == table.end() || parent->first <= 1 || isPlaceOfWork(parent->second, names) ||
            isSystem(parent->second.path)) {
            return std::nullopt;
        }
        runner = &parent->second;
    }
    return placeName(*runner, names);
}

// Whether `keeper` holds the other end of a pipe or socket pair on the standard input or outputs
// of one of `procs`: it keeps a private channel to what it started.
bool keepsChannel(const Proc& keeper, const std::vector<const Proc*>& procs) {
    return std::any_of(procs.begin(), procs.end(), [&](const Proc* proc) {
        return std::any_of(proc->ends.begin(), proc->ends.end(), [&](std::uint64_t end) {
            return std::find(keeper.kept.begin(), keeper.kept.end(), end) != keeper.kept.end();
        });
    });
}

// What an item's own processes are, for `stopElsewhere`.
struct Line {
    std::vector<const Proc*> chain;  // the runners that go with it from the top down, the server
    std::set<std::int32_t> mine;     // every process of it
    std::vector<const Proc*> below;  // every process below its own, its own included
    const Proc* runnerOfLines = nullptr;
};

// Where to stop an item that Stop must not end, or none.
std::optional<std::string> stopElsewhere(const Candidate& candidate, const Line& line,
                                         const ProcTable& table, const AppNames& names) {
    const auto& owned = candidate.ownership->owner;
    const Proc& master = *candidate.master;
    const auto where =
        owned.kind == Owner::Kind::named ? "in " + owned.name : "where it was started";
    if (auto command = processManager(master)) return "Stop it with " + *command + ".";
    if (auto command = managerAbove(candidate, table)) return "Stop it with " + *command + ".";
    const auto traced = [](const Proc* proc) { return proc->tracer != 0; };
    if (std::any_of(line.below.begin(), line.below.end(), traced))
        return std::string("Stop it in the debugger.");
    if (isKernel(master)) {
        return owned.kind == Owner::Kind::named ? "Stop it in " + owned.name + "."
                                                : std::string("Stop it in the notebook it belongs to.");
    }
    // A prompt serving a port itself: the user's work lives in it.
    if (isPrompt(master)) return "Stop it in " + label(master) + ".";
    // A helper that the program which started it keeps a channel to (an editor's language server).
    const auto decider = table.find(candidate.ownership->decider);
    if (owned.kind == Owner::Kind::named && decider != table.end() &&
        keepsChannel(decider->second, line.chain)) {
        return "Stop it in " + owned.name + ".";
    }
    if (line.runnerOfLines) {
        const auto name = runnerName(line.runnerOfLines, table, names);
        return name ? "Stop it in " + *name + "." : "Stop it " + where + ".";
    }
    // The terminal's own script that runs it, kept by what else it runs, would start it again; a
    // notebook's kernels below it would end with it.
    const auto above = table.find(line.chain.front()->ppid);
    const bool scriptStays = above != table.end() && isTerminalScript(above->second) &&
                             runs(above->second, *line.chain.front());
    const bool holdsKernel =
        std::any_of(line.below.begin(), line.below.end(),
                    [&](const Proc* proc) { return proc != &master && isKernel(*proc); });
    if (!scriptStays && !holdsKernel &&
        std::all_of(line.chain.begin(), line.chain.end(),
                    [&](const Proc* proc) { return mayStop(*proc, table, line.mine); })) {
        return std::nullopt;
    }
    return "Stop can't end it safely: stop it " + where + ".";
}

// The rest of the job the line runs in, taken with it as Ctrl-C in its terminal would: the runners
// above its top up to the job's leader join the chain, and the job's other processes are returned,
// but for what a place of work in it started (a terminal's shell is the terminal's). Nothing when
// no runner leads the job.
std::vector<const Proc*> takeJob(std::vector<const Proc*>& chain, const Proc& master,
                                 const ProcTable& table, const AppNames& names) {
    const Proc* leader = jobLeader(master, table, names);
    if (!leader) return {};
    std::vector<const Proc*> above;  // from the top's parent up to the leader
    for (const Proc* at = chain.front(); at->pid != leader->pid;) {
        const auto parent = table.find(at->ppid);
        if (parent == table.end() || parent->second.pgid != leader->pid ||
            above.size() >= table.size())
            return {};
        at = &parent->second;
        above.push_back(at);
    }
    chain.insert(chain.begin(), above.rbegin(), above.rend());
    const auto belowPlaceOfWork = [&](const Proc& proc) {
        std::set<std::int32_t> seen;
        for (auto at = table.find(proc.ppid);
             at != table.end() && at->first != leader->pid && at->second.pgid == leader->pid &&
             seen.insert(at->first).second;
             at = table.find(at->second.ppid)) {
            if (isPlaceOfWork(at->second, names)) return true;
        }
        return false;
    };
    std::vector<const Proc*> rest;
    for (const auto& entry : table) {
        const Proc& row = entry.second;
        const bool inChain =
            std::any_of(chain.begin(), chain.end(), [&](const Proc* p) { return p->pid == row.pid; });
        if (row.pgid == leader->pid && !inChain && !belowPlaceOfWork(row)) rest.push_back(&row);
    }
    return rest;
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
    Line line;
    for (const auto pid : runners) line.chain.push_back(&table.at(pid));
    line.chain.push_back(&proc);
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
    line.runnerOfLines = runnerOfLines(proc, others, table, names);
    if (!line.runnerOfLines) {
        const auto job = takeJob(line.chain, proc, table, names);
        starts.insert(starts.end(), job.begin(), job.end());
    }
    for (const Proc* p : line.chain) own.insert(p->pid);
    const auto rest = followers(starts, own, others, table, names);

    // Its ports, also those of listening processes below it that are no item of their own.
    line.mine = own;
    for (const Proc* p : rest) line.mine.insert(p->pid);
    std::vector<int> ports;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& c = candidates[i];
        const bool below = std::any_of(c.members.begin(), c.members.end(), [&](const Proc* member) {
            return line.mine.contains(member->pid);
        });
        if (c.ownership ? c.root == index : below) ports.insert(ports.end(), c.ports.begin(), c.ports.end());
    }
    std::vector<const Proc*> lineStarts(line.chain);
    lineStarts.insert(lineStarts.end(), starts.begin(), starts.end());
    line.below = descendants(lineStarts, table);

    // Named after the topmost process a stop starts at: the job's leader when the job goes whole.
    const Proc& first = *line.chain.front();
    item.id = fmt::format("server-{}-{}", first.pid,
                          static_cast<std::int64_t>(std::trunc(first.started)));
    item.title = label(proc) + portText(ports);
    const auto madeBy = maker(proc);
    item.maker = madeBy ? madeBy : maker(top);
    if (const auto& cwd = proc.cwd ? proc.cwd : top.cwd) item.folder = std::filesystem::path(*cwd);
    item.started = first.started;
    std::vector<ProcessMark> marks, workers;
    for (const Proc* p : line.chain) {
        marks.push_back(mark(*p));
        item.memory += p->rss;
    }
    for (const Proc* p : rest) {
        workers.push_back(mark(*p));
        item.memory += p->rss;
    }
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    item.target = RunningItem::Target::processes(std::move(marks), std::move(workers), ports);
    item.stopElsewhere = stopElsewhere(candidate, line, table, names);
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
