// The owner walk: what stands above a dev server, and which of its ancestors go with it when it is
// stopped. Only a runner whose whole job is to run what is below it is passed over (and a shell
// the user types into, for the place's name); anything else is the owner and decides.
#include <algorithm>
#include <array>
#include <set>

#include "corvale/running_rules.h"
#include "running/signal_guard.h"
#include "running/words.h"

namespace corvale::RunningRules {
namespace {

using words::contains;

constexpr std::array<std::string_view, 4> sessionKeepers{"tmux", "screen", "sshd", "zellij"};

// The application table's name for a process: by its executable, by the program its command line
// runs, or by what that program really is behind its links (x-terminal-emulator is terminator).
std::optional<std::string> tableName(const Proc& proc) {
    if (auto app = appName(proc.path)) return app;
    if (auto app = appName(programOf(commandWords(proc)))) return app;
    if (!proc.script.empty()) return appName(lastComponent(proc.script));
    return std::nullopt;
}

// A terminal, multiplexer, remote session, program with windows or application: where the user
// works, whatever it runs.
bool isWorkplace(const Proc& proc) {
    return proc.holdsPtyMaster() || proc.displayClient || proc.debugger ||
           contains(sessionKeepers, lastComponent(proc.path)) || appName(proc.path) ||
           appName(proc.script);
}

// Whether a parent passed over goes with the process below it (`child`, on the chain to the
// item) when that stops: it is no interactive shell (one the user types into, or one that gives
// each job a process group of its own), started nothing else that still runs and, when it leads a
// session, is one the signal guard lets go with the chain: its terminal's own script, or a runner
// whose one child runs its own executable (`node --watch`, nodemon's fork), which would start the
// server again.
bool goesWith(const Proc& parent, const Proc& child, const ProcTable& table) {
    if (isInteractiveShell(parent)) return false;
    if (isShell(lastComponent(parent.path)) && parent.pgid != child.pgid) return false;
    const bool alone = std::none_of(table.begin(), table.end(), [&](const auto& row) {
        return row.second.ppid == parent.pid && row.first != child.pid;
    });
    return alone && (!parent.leadsSession() || mayStop(parent, table, {child.pid}));
}

// The live process, other than `proc`, holding the master of the pseudo-terminal that is
// `proc`'s controlling terminal: the terminal it was started in, while that is open.
const Proc* terminalOf(const Proc& proc, const ProcTable& table) {
    if (!proc.pty) return nullptr;
    for (const auto& [pid, row] : table) {
        const auto& masters = row.ptyMasters;
        if (pid != proc.pid && std::find(masters.begin(), masters.end(), *proc.pty) != masters.end()) return &row;
    }
    return nullptr;
}

// The live leader of the session `proc` belongs to, when that is another process in the table.
const Proc* sessionLeaderOf(const Proc& proc, const ProcTable& table) {
    if (proc.leadsSession()) return nullptr;
    const auto leader = table.find(proc.sid);
    return leader != table.end() && leader->second.leadsSession() ? &leader->second : nullptr;
}

// The npm package a script lies in ("forever" for .../node_modules/forever/bin/monitor); none
// outside a package and for the links in node_modules/.bin.
std::optional<std::string> packageOf(std::string_view script) {
    constexpr std::string_view folder = "/node_modules/";
    const auto at = script.rfind(folder);
    if (at == std::string_view::npos) return std::nullopt;
    auto rest = script.substr(at + folder.size());
    if (rest.starts_with('@'))
        rest.remove_prefix(std::min(rest.find('/') + 1, rest.size()));  // its scope
    const auto slash = rest.find('/');
    if (slash == 0 || slash == std::string_view::npos || rest.substr(0, slash) == ".bin")
        return std::nullopt;
    return std::string(rest.substr(0, slash));
}

// Whether a coding agent that still runs is the process or one of its ancestors.
bool underAgent(const Proc& proc, const ProcTable& table) {
    std::set<std::int32_t> seen;
    for (const Proc* at = &proc; at && at->pid > 1 && seen.insert(at->pid).second;) {
        if (agent(*at)) return true;
        const auto parent = table.find(at->ppid);
        at = parent == table.end() ? nullptr : &parent->second;
    }
    return false;
}

}  // namespace

std::optional<std::string> entryName(const Proc& proc, const AppNames& names) {
    const auto path = programPath(proc);
    if (!path.starts_with('/')) return std::nullopt;
    if (const auto entry = names.find(path); entry != names.end()) return entry->second;
    return std::nullopt;
}

std::string_view programPath(const Proc& proc) {
    const auto executable = lastComponent(proc.path);
    if (isInterpreter(executable)) return proc.script;
    if (isRunner(executable)) return {};
    return proc.path;
}

std::string placeName(const Proc& proc, const AppNames& names) {
    if (auto app = tableName(proc)) return *app;
    if (auto entry = entryName(proc, names)) return *entry;
    const auto command = commandWords(proc);
    const auto program = programOf(command);
    if (const auto entry = names.find(program); entry != names.end()) return entry->second;
    if (auto module = moduleOf(proc)) return *module;
    if (const auto at = programAt(command)) {
        if (auto package = packageOf(command[*at])) return *package;
    }
    return std::string(program);
}

const Proc* jobLeader(const Proc& proc, const ProcTable& table, const AppNames& names) {
    if (proc.pgid <= 0) return nullptr;
    const Proc* at = &proc;
    const Proc* below = nullptr;
    std::set<std::int32_t> seen{proc.pid};
    while (at->pid != proc.pgid) {
        const auto parent = table.find(at->ppid);
        if (parent == table.end() || parent->second.pgid != proc.pgid ||
            !seen.insert(parent->first).second) {
            return nullptr;
        }
        below = at;
        at = &parent->second;
    }
    // A group whose leader leads the session too is the session's own, no job a shell made.
    if (at->leadsSession() || (below && (isPlaceOfWork(*at, names) || !runs(*at, *below))))
        return nullptr;
    return at;
}

bool isApplication(const Proc& proc, const AppNames& names) {
    return proc.displayClient || tableName(proc) || entryName(proc, names) ||
           names.contains(programOf(commandWords(proc)));
}

bool isPlaceOfWork(const Proc& proc, const AppNames& names) {
    return agent(proc) || isWorkplace(proc) || entryName(proc, names) || isPrompt(proc) || isKernel(proc) ||
           processManager(proc);
}

namespace {

// The walk; `viaLeader` says whether an orphan may still be named by its session's leader (one
// step only: the leader's own walk ends at its parents).
Ownership walk(const Proc& proc, const ProcTable& table, const AppNames& names, bool viaLeader) {
    Ownership found{Owner{}, proc, {}, 0};
    const Proc* top = &proc;
    std::vector<std::int32_t> runners;  // from the nearest parent up to top
    const auto decided = [&](Owner::Kind kind, const Proc* decider = nullptr, std::string name = {}) {
        // Below a coding agent that still runs, whatever stands between.
        if (decider && underAgent(*decider, table)) kind = Owner::Kind::liveAgent;
        if (kind == Owner::Kind::liveAgent) name.clear();
        found.owner = Owner{kind, std::move(name)};
        found.top = *top;
        found.runners.assign(runners.rbegin(), runners.rend());
        found.decider = decider ? decider->pid : 0;
        return found;
    };
    const auto namedBy = [&](const Proc& decider) {
        return decided(Owner::Kind::named, &decider, placeName(decider, names));
    };
    // Lost parents: a parent outside the table, pid 1 or a system process adopted it. It still
    // belongs to its terminal while that is open, and to the live leader of its session (as that
    // leader's owner would be named).
    const auto orphan = [&] {
        if (const Proc* holder = terminalOf(proc, table)) return namedBy(*holder);
        const Proc* leader = viaLeader ? sessionLeaderOf(*top, table) : nullptr;
        if (!leader) return decided(Owner::Kind::orphan);
        if (agent(*leader)) return decided(Owner::Kind::liveAgent, leader);
        if (isPlaceOfWork(*leader, names)) return namedBy(*leader);
        const auto above = walk(*leader, table, names, false);
        if (above.owner.kind == Owner::Kind::liveAgent) return decided(Owner::Kind::liveAgent, leader);
        if (above.owner.kind == Owner::Kind::named) {
            return decided(Owner::Kind::named, &table.at(above.decider), above.owner.name);
        }
        return namedBy(*leader);
    };
    // The job the process runs in, when a runner leads it: what runs in it between that runner and
    // the process is there to run the job, as a runner is.
    const Proc* leader = jobLeader(proc, table, names);
    const auto inJob = [&](const Proc& above) {
        return leader && above.pgid == leader->pid && !isPlaceOfWork(above, names);
    };
    const Proc* current = &proc;
    bool topSettled = false;
    std::set<std::int32_t> seen{proc.pid};
    for (;;) {
        const auto parent = table.find(current->ppid);
        if (parent == table.end() || parent->second.pid <= 1 || !seen.insert(parent->second.pid).second) {
            return orphan();
        }
        const Proc& above = parent->second;
        if (agent(above)) return decided(Owner::Kind::liveAgent, &above);
        if (isWorkplace(above)) return namedBy(above);
        // The user's service manager and other system processes adopt orphans.
        if (isSystem(above.path)) return orphan();
        // A shell the user types into is never stopped, but the terminal above it names the place.
        const bool typedInto = isInteractiveShell(above);
        if (!typedInto && (entryName(above, names) || !(runs(above, *current) || inJob(above)))) {
            return namedBy(above);
        }
        topSettled = topSettled || typedInto || !goesWith(above, *current, table);
        if (!topSettled) {
            top = &above;
            runners.push_back(above.pid);
        }
        current = &above;
    }
}

}  // namespace

Ownership owner(const Proc& proc, const ProcTable& table, const AppNames& names) {
    return walk(proc, table, names, true);
}

}  // namespace corvale::RunningRules
