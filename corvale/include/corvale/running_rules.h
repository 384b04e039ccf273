#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/process_table.h"
#include "corvale/running.h"

// Turns the facts of one look (the process table, listening ports, booted simulators, running
// containers) into items. Pure: reads nothing but its arguments and the home folder's path.
namespace corvale::RunningRules {

// What stands above a process.
struct Owner {
    enum class Kind { liveAgent, named, orphan };
    Kind kind = Kind::orphan;
    std::string name;  // named: where the user works, by `placeName`

    bool operator==(const Owner&) const = default;
};

struct Ownership {
    Owner owner;
    Proc top;  // the process itself, or the highest ancestor passed over that goes with it
    // The runners that go with the process when it stops, from top down to its parent.
    std::vector<std::int32_t> runners;
    std::int32_t decider = 0;  // the process that named the owner; 0 when none did
};

// Application names from desktop entries, by the program an entry starts: its base name (see
// `programOf`) and its real path, links resolved (see `programPath`). Runners are no key.
using AppNames = std::map<std::string, std::string, std::less<>>;

// One listening TCP socket of one process: its port and the socket's inode (0 when unknown).
struct Listening {
    std::int32_t pid = 0;
    int port = 0;
    std::uint64_t socket = 0;
    bool operator==(const Listening&) const = default;
};

// Walks up the parents. It passes over a parent only when that parent's whole job is to run what
// is below it (`runs`), or when it is a shell the user types into (never stopped; the terminal
// above names the place). A running coding agent anywhere above ends it as liveAgent. Anything
// else ends it as named (by `placeName`): a terminal, a program with windows, a session keeper or
// an application (in a system folder too), a prompt, a kernel, a process manager, an editor, a
// window manager, an unknown program. Another process in a system folder (such as the user's
// `systemd --user`, which adopts orphans), pid 1 or a parent outside the table (another user's)
// ends it as orphan. The deciding parent is never top, and top rises only over runners that go
// with the process when it stops: none that is a shell the user types into or gives each job a
// process group of its own, has children beyond the chain, or leads a session the signal guard
// would not let it end (it lets go its terminal's own script, see `isTerminalScript`, and a runner
// whose one child runs its own executable, such as `node --watch`). An orphan whose
// controlling terminal is still open belongs to the live process holding that terminal's master,
// and one whose session's leader still runs to that leader (named as the leader's owner is),
// decided as a parent would be.
Ownership owner(const Proc& proc, const ProcTable& table, const AppNames& names = {});

// The process leading the job `proc` runs in: the leader of its process group, when a job-control
// shell made that group (it is not the session's own) and the leader is `proc` itself or a runner
// of what is below it on `proc`'s line of parents, all in the group. None otherwise.
const Proc* jobLeader(const Proc& proc, const ProcTable& table, const AppNames& names = {});

// Whether the parent's whole job is to run the child: a shell running a script or -c, a package
// or project runner running a script or the command given (`npm run`, `npx`, `yarn`, `pnpm`,
// `cargo run`, `go run`, `uv run`, `poetry run`, `pipenv run`, `bundle exec`), a build tool, a
// reloader (nodemon and the like; one that runs its own command again and marks the copy, as
// flask's and Django's do; node's fork of the same runtime) or a wrapper (`timeout`, `nice`,
// ...). Never a prompt, a kernel or a process manager.
bool runs(const Proc& parent, const Proc& child);
// Where the user works or what keeps its own: a coding agent, a terminal (holds a pseudo-terminal
// master), a program with windows, a session keeper, an application (by the table, an
// application folder or a desktop entry), a prompt, a kernel or a process manager. A stop never
// reaches it, nor what runs below it.
bool isPlaceOfWork(const Proc& proc, const AppNames& names = {});
// An application: a program with windows, or one the application table or a desktop entry names
// (by its real path or by its name).
bool isApplication(const Proc& proc, const AppNames& names = {});
// A program the user types into: a shell (also one known by its script, `python3 /usr/bin/xonsh`)
// reading a terminal with no script or command to run, or an interpreter reading a terminal with
// no script, inline code (-c, -e) or module to run, or told to stay at its prompt (-i, php -a).
bool isPrompt(const Proc& proc);
// A notebook's kernel: a process run with a kernel connection file (kernel-*.json).
bool isKernel(const Proc& proc);
// A process manager (pm2, supervisord, circus, forever), which starts again what ends: the
// command that stops what it runs ("pm2", "supervisorctl"); none for any other process.
std::optional<std::string> processManager(const Proc& proc);
// The title a program gave itself by rewriting its command line ("npm run dev", "puma 5.6.5
// (tcp://127.0.0.1:9292) [app]", "PM2 v5.3.0: God Daemon (/home/u/.pm2)"): its first argument,
// when the rest were blanked out or it holds blanks, and does not name the executable itself.
std::optional<std::string_view> selfTitle(const Proc& proc);
// The name a title or argv[0] gives: its first word ("puma", "PM2", "sshd" for "sshd: u@pts/0").
std::string_view titleName(std::string_view title);
// The arguments past argv[0] that say something: a program that rewrote its command line leaves
// empty ones behind.
std::vector<std::string_view> givenArguments(const Proc& proc);
// The command a process runs: its self-given title's words, else the executable's full path
// (argv[0] when that cannot be read) followed by its arguments.
std::vector<std::string> commandWords(const Proc& proc);

// The item of one listening process; none for an application (a display client, a program in an
// application folder or one a desktop entry starts), a system process, a coding agent, what runs
// no project, what a running agent started, or an orphan nothing says a terminal or agent started.
// See `servers` for what it holds.
std::optional<RunningItem> server(std::int32_t pid, const std::vector<int>& ports, const ProcTable& table,
                                  const AppNames& names = {});
// The server items of the listening processes, in the order they first listen. Processes that
// share a listening socket (workers forked or spawned on their master's socket) are one server:
// the one that owns the others (else the oldest) names it. A listening process below another
// server, with nothing but runners and plain programs between, is part of that server's item and
// adds its ports to the title; a kernel and a process manager's app stay items of their own. An
// item's target is its server with the runners that go with it (signalled first), then every other
// process of it: its workers and what it started, never another item's process, a place of work
// or a process the signal guard refuses. Its memory is what it signals, so nothing is counted
// twice. It is "left running" only when neither it nor the top of its runners made a session of
// its own or has a session leader still running; TERM and SHLVL only say an orphan is worth
// listing. An item Stop must not end says where to stop it (`stopElsewhere`): a process manager
// and its apps ("Stop it with pm2."), a kernel ("Stop it in Jupyter Notebook."), one the signal
// guard would refuse, or one its terminal's own script runs beside something else (the script
// stays, and may start it again).
std::vector<RunningItem> servers(const std::vector<Listening>& listening, const ProcTable& table,
                                 const AppNames& names = {});
RunningItem simulator(const std::string& name, const std::string& udid, const ProcTable& table);
std::optional<RunningItem> container(const std::string& id, const std::string& name,
                                     const std::map<std::string, std::string>& labels,
                                     std::optional<Date> started, std::int64_t memory, const ProcTable& table);
// Stable: leftRunning first, then larger memory first.
std::vector<RunningItem> sorted(std::vector<RunningItem> items);

// "Claude Code" or "Codex" when the process is that coding agent.
std::optional<std::string> agent(const Proc& proc);
// Whether the executable lies in a system folder.
bool isSystem(std::string_view path);
// A development runtime, also by a name with a version: php8.2, ruby3.1, node18.
bool isDevRuntime(std::string_view name);
// The program's name without a version suffix (digits and dots after a letter): php8.2 gives
// php, perl5.36.0 perl, node18 node; other names as they are.
std::string_view runtimeName(std::string_view program);
// The application an executable belongs to: a Flatpak (/app/), a snap (/snap/NAME/), a mounted
// AppImage (/tmp/.mount_NAME), an /opt/NAME/ install, a folder in the user's application folders
// (~/Applications/NAME/, ~/.local/opt/NAME/), or a known terminal, editor, IDE or desktop shell by
// executable name (or by the prefix of one its package renames: emacs-gtk). A runtime in any of
// those places runs the user's code and is none.
std::optional<std::string> appName(std::string_view path);
// Whether stopping the program (a path or a base name) would end the user's session: their
// systemd, the bus, the display server, compositor or window manager, the session manager, sshd.
bool isSessionCritical(std::string_view path);
// Interpreters whose first argument is the script that names the program: python3.11, node.
bool isInterpreter(std::string_view program);
bool isShell(std::string_view program);
// A shell the user types into: one (by its executable, or by the script an interpreter runs, as
// xonsh) that reads a terminal and whose arguments name no script and no command (-c) to run,
// whether or not it runs jobs in process groups of their own.
bool isInteractiveShell(const Proc& proc);
// A shell (by its executable or its script) whose command line names a script or a command (-c)
// to run, whatever its input is.
bool isScriptShell(const Proc& proc);
// A script shell that leads its session on a pseudo-terminal: a terminal's own command (`xterm -e
// sh -c CMD`, `tmux new CMD`), which ends as closing that terminal would end it.
bool isTerminalScript(const Proc& proc);
// A shell, interpreter, runtime, package runner, build tool, reloader or wrapper: it runs what it is
// given, so its own name says nothing about the program.
bool isRunner(std::string_view program);
// Where a command line names its program: past a leading `env` and its settings, and for an
// interpreter followed by a script, the script. None for an empty command or a bare `env`.
std::optional<std::size_t> programAt(const std::vector<std::string>& command);
// The base name of what a command line runs: for an interpreter followed by a script, the script
// ("python3 /usr/bin/terminator" gives "terminator"); else the executable. A leading `env` and
// its settings are skipped.
std::string_view programOf(const std::vector<std::string>& command);
// The real path of what a process runs: an interpreter's script, else the executable unless that
// is a runner; "" when neither.
std::string_view programPath(const Proc& proc);
// The name of the desktop entry that starts what the process runs, matched by real path.
std::optional<std::string> entryName(const Proc& proc, const AppNames& names);
// The name of the place a process stands for: the application table (by executable, then by the
// program it runs, by name and through links), then the desktop entry that starts that program
// (by real path, then by name), then the program itself.
std::string placeName(const Proc& proc, const AppNames& names);
bool runsProject(const Proc& proc);
std::optional<std::string> maker(const Proc& proc);
// The module a Python process runs (python3 -m idlelib gives idlelib).
std::optional<std::string> moduleOf(const Proc& proc);
// A short name for what a process runs, never empty. A runtime or interpreter is named by its
// arguments: the module (-m), the first that is no option (options' values skipped, entry
// scripts by their folder) and a short one after it; its own name when it runs code given inline
// (-c, -e) or nothing, unless its command line names it otherwise. A native program is named by
// its executable.
std::string label(const Proc& proc);
// Resident bytes of the process and all its descendants.
std::int64_t memory(const Proc& proc, const ProcTable& table);
bool isTestRun(const std::string& name, const std::map<std::string, std::string>& labels);

// The last path component, trailing slashes ignored ("/" for "/", "" for "").
std::string_view lastComponent(std::string_view path);

}  // namespace corvale::RunningRules
