// The owner walk: what stands above a dev server, and which of its ancestors go with it when it is
// stopped. Only what is plainly below the place of work is passed over; anything else decides.
#include <algorithm>
#include <array>
#include <set>

#include "corvale/running_rules.h"
#include "running/words.h"

namespace corvale::RunningRules {
namespace {

using words::contains;

constexpr std::array<std::string_view, 4> sessionKeepers{"tmux", "screen", "sshd", "zellij"};

constexpr auto shells = std::to_array<std::string_view>({
    "sh", "bash", "rbash", "dash", "ash", "zsh", "zsh5", "fish", "ksh", "ksh93", "mksh", "lksh", "tcsh", "csh",
    "bsd-csh", "yash", "nu", "xonsh", "elvish",
});

// Below the place of work besides the shells: runtimes and package runners beyond the development
// runtimes, build tools and wrappers that run (or exec) the command they are given.
constexpr auto passable = std::to_array<std::string_view>({
    "nodejs", "perl", "go", "cargo", "uv", "uvx", "luajit", "julia", "Rscript", "R", "swift", "erl",
    "make", "gmake", "ninja", "cmake", "meson", "just",
    "env", "nohup", "timeout", "setsid", "nice", "ionice", "stdbuf", "taskset", "chrt", "time", "xargs", "flock",
    "entr", "watchexec",
});

// Interpreters whose first argument is the script they run; any of them may carry a version in
// its name (python3.11, ruby3.1, perl5.36.0, php8.2, lua5.4, node18).
constexpr auto interpreters = std::to_array<std::string_view>({
    "python", "ruby", "perl", "php", "lua", "node", "nodejs", "bun", "deno",
});

// Whether the program is in the table, by its name or by its name without a version.
template <class Table>
bool listed(const Table& table, std::string_view program) {
    return contains(table, program) || contains(table, runtimeName(program));
}

// Words of a shell's command line that take the next argument as their value: an option's name,
// an rc file, a command run before the prompt.
constexpr auto shellValued = std::to_array<std::string_view>({
    "-o", "+o", "-O", "+O", "--rcfile", "--init-file", "-C", "--init-command", "-d", "--debug", "--debug-output",
});

// Whether a shell's arguments name something to run: a script or a command (-c); an interactive
// shell's name none.
bool runsCommands(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--" || arg == "-") return i + 1 < args.size();
        if (arg == "--command" || arg.starts_with("--command=")) return true;
        if (contains(shellValued, arg)) {
            ++i;
            continue;
        }
        if (arg.starts_with("--")) continue;
        if (arg.size() > 1 && (arg.front() == '-' || arg.front() == '+')) {
            if (arg.front() == '-' && arg.find('c') != std::string_view::npos) return true;
            if (arg.find('s') != std::string_view::npos) return false;  // commands from its input
            continue;
        }
        return true;  // a script
    }
    return false;
}

// The command line with the executable's full path in place of argv[0], when it is known.
std::vector<std::string> commandOf(const Proc& proc) {
    std::vector<std::string> command{proc.path.empty() && !proc.args.empty() ? proc.args.front() : proc.path};
    if (!proc.args.empty()) command.insert(command.end(), proc.args.begin() + 1, proc.args.end());
    return command;
}

// The application table's name for a process: by its executable, by the program its command line
// runs, or by what that program really is behind its links (x-terminal-emulator is terminator).
std::optional<std::string> tableName(const Proc& proc) {
    if (auto app = appName(proc.path)) return app;
    if (auto app = appName(programOf(commandOf(proc)))) return app;
    if (!proc.script.empty()) return appName(lastComponent(proc.script));
    return std::nullopt;
}

// A window manager, session manager or display server, by what the process runs.
bool runsSession(const Proc& proc) {
    return isSessionCritical(programOf(commandOf(proc))) ||
           (!proc.script.empty() && isSessionCritical(proc.script));
}

bool passesOver(const Proc& parent, const AppNames& names) {
    const auto program = lastComponent(parent.path);
    if (parent.holdsPtyMaster()) return false;
    if (isShell(program) || listed(passable, program)) return true;
    if (!isDevRuntime(program) && !isInterpreter(program)) return false;
    // An application or a window manager written as a script (python3 /usr/bin/qtile) decides.
    return !tableName(parent) && !runsSession(parent) && !entryName(parent, names);
}

// Whether a parent passed over goes with the process below it (`child`, on the chain to the
// item) when that stops: it leads no session, is no interactive shell (one the user types into,
// or one that gives each job a process group of its own) and started nothing else that still runs.
bool goesWith(const Proc& parent, const Proc& child, const ProcTable& table) {
    if (parent.leadsSession() || isInteractiveShell(parent)) return false;
    if (isShell(lastComponent(parent.path)) && parent.pgid != child.pgid) return false;
    return std::none_of(table.begin(), table.end(), [&](const auto& row) {
        return row.second.ppid == parent.pid && row.first != child.pid;
    });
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

}  // namespace

bool isInterpreter(std::string_view program) {
    return listed(interpreters, program) || words::lowered(program).starts_with("python");
}

bool isShell(std::string_view program) { return listed(shells, program); }

bool isInteractiveShell(const Proc& proc) {
    return proc.readsTerminal && isShell(lastComponent(proc.path)) && !runsCommands(proc.args);
}

bool isRunner(std::string_view program) {
    return isShell(program) || listed(passable, program) || isDevRuntime(program) || isInterpreter(program);
}

std::optional<std::size_t> programAt(const std::vector<std::string>& command) {
    std::size_t at = 0;
    if (!command.empty() && lastComponent(command.front()) == "env") {
        while (++at < command.size() && (command[at].starts_with('-') || command[at].find('=') != std::string::npos)) {
        }
    }
    if (at >= command.size()) return std::nullopt;
    if (isInterpreter(lastComponent(command[at])) && at + 1 < command.size() && !command[at + 1].empty() &&
        !command[at + 1].starts_with('-')) {
        return at + 1;
    }
    return at;
}

std::string_view programOf(const std::vector<std::string>& command) {
    const auto at = programAt(command);
    return at ? lastComponent(command[*at]) : std::string_view();
}

std::string_view programPath(const Proc& proc) {
    const auto executable = lastComponent(proc.path);
    if (isInterpreter(executable)) return proc.script;
    if (isRunner(executable)) return {};
    return proc.path;
}

std::optional<std::string> entryName(const Proc& proc, const AppNames& names) {
    const auto path = programPath(proc);
    if (!path.starts_with('/')) return std::nullopt;
    if (const auto entry = names.find(path); entry != names.end()) return entry->second;
    return std::nullopt;
}

std::string placeName(const Proc& proc, const AppNames& names) {
    if (auto app = tableName(proc)) return *app;
    if (auto entry = entryName(proc, names)) return *entry;
    const auto command = commandOf(proc);
    const auto program = programOf(command);
    if (const auto entry = names.find(program); entry != names.end()) return entry->second;
    if (auto module = moduleOf(proc)) return *module;
    return std::string(program);
}

Ownership owner(const Proc& proc, const ProcTable& table, const AppNames& names) {
    const Proc* top = &proc;
    const auto decided = [&](Owner::Kind kind, std::string name = {}) {
        return Ownership{Owner{kind, std::move(name)}, *top};
    };
    // Lost parents: a parent outside the table, pid 1 or a system process adopted it. It still
    // belongs to its terminal while that is open, decided as a parent would be.
    const auto orphan = [&] {
        const Proc* holder = terminalOf(proc, table);
        if (!holder) return decided(Owner::Kind::orphan);
        if (agent(*holder)) return decided(Owner::Kind::liveAgent);
        return decided(Owner::Kind::named, placeName(*holder, names));
    };
    const Proc* current = &proc;
    bool topSettled = false;
    std::set<std::int32_t> seen{proc.pid};
    for (;;) {
        const auto found = table.find(current->ppid);
        if (found == table.end()) return orphan();
        const Proc& parent = found->second;
        if (parent.pid <= 1 || !seen.insert(parent.pid).second) return orphan();
        if (agent(parent)) return decided(Owner::Kind::liveAgent);
        const bool placeOfWork = parent.holdsPtyMaster() || parent.displayClient ||
                                 contains(sessionKeepers, lastComponent(parent.path)) || appName(parent.path);
        if (placeOfWork) return decided(Owner::Kind::named, placeName(parent, names));
        // The user's service manager and other system processes adopt orphans.
        if (isSystem(parent.path)) return orphan();
        // A window manager, an editor or an unknown program: one to check, never stopped with it.
        if (!passesOver(parent, names)) return decided(Owner::Kind::named, placeName(parent, names));
        topSettled = topSettled || !goesWith(parent, *current, table);
        if (!topSettled) top = &parent;
        current = &parent;
    }
}

}  // namespace corvale::RunningRules
