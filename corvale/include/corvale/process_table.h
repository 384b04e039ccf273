#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvale/date.h"

namespace corvale {

// One row of the process snapshot: exactly the facts the running-item rules read.
struct Proc {
    std::int32_t pid = 0;
    std::int32_t ppid = 0;
    std::int32_t pgid = 0;  // process group
    std::int32_t sid = 0;   // session
    std::string path;                        // executable; "" when it cannot be read
    std::vector<std::string> args;           // argv[0] included; empty when unreadable
    std::map<std::string, std::string> env;  // only the kept variables; held in memory, never written out
    std::optional<std::string> cwd;          // none when unreadable or empty
    Date started = 0;
    std::uint64_t startTicks = 0;  // the start in clock ticks after boot, which no clock step moves
    std::int64_t rss = 0;  // resident bytes; 0 when unreadable
    // For an interpreter running a script (python3 /usr/bin/idle), the script by its real path,
    // links resolved; "" otherwise or when it cannot be found.
    std::string script;
    // The N of each /dev/pts/N whose master (/dev/ptmx) it holds, -1 where the kernel does not say.
    std::vector<std::int32_t> ptyMasters;
    std::optional<std::int32_t> pty;  // N when its controlling terminal is /dev/pts/N
    bool readsTerminal = false;       // its standard input is a terminal
    // It holds its terminal's foreground while the terminal passes each key as typed: a prompt or
    // an editor reading the keyboard itself, whatever its command line says.
    bool readsKeys = false;
    // A client of the user's display (connected to the X server's or a Wayland compositor's
    // socket, or to an X display over TCP on this machine): an application with windows, where the
    // user works.
    bool displayClient = false;
    // Its session's leader still runs: itself when it leads its session, else the process whose pid
    // is its session id, whoever's it is, while that still leads the session.
    bool sessionLeaderRuns = false;
    std::int32_t tracer = 0;  // the process tracing it (a debugger); 0 for none
    // It traces another of the user's processes: a debugger, where the user works.
    bool debugger = false;
    // It runs in a container this program is not in (a pid namespace below ours, a container's
    // cgroup): the container's, stopped through its engine.
    bool contained = false;
    std::vector<std::uint64_t> sockets;  // the inodes of its sockets
    // What its standard input and outputs are connected to: a pipe (its inode, tagged) or the
    // Unix socket at the other end; and the pipes (tagged) and sockets on its other descriptors. A
    // process whose `kept` holds one of another's `ends` keeps a private channel to it.
    std::vector<std::uint64_t> ends, kept;

    bool leadsSession() const { return pid > 0 && sid == pid; }
    // It holds a pseudo-terminal master: a terminal, multiplexer, editor's terminal or remote
    // session, where the user works.
    bool holdsPtyMaster() const { return !ptyMasters.empty(); }
    bool operator==(const Proc&) const = default;
};

// The process table: pid to row.
using ProcTable = std::map<std::int32_t, Proc>;

// The current user's processes, read from /proc. Blocking; no state beyond constants.
namespace ProcessTable {

using Arguments = std::pair<std::vector<std::string>, std::map<std::string, std::string>>;

// Every live process of the current user (uid from getuid).
ProcTable current();

// One process, or none when it has ended (zombies included), when its real, effective or saved
// uid is not `uid`, or when its status or stat cannot be read. Whether it is a display client is
// known only where the kernel's socket diagnostics can be read (otherwise it is false).
std::optional<Proc> read(std::int32_t pid, uid_t uid);

// The argument vector and the kept environment of one process (cmdline and environ).
Arguments arguments(std::int32_t pid);

// The same from an argument block laid out as: a 32-bit argc in machine order, the executable path
// and its NUL padding, then NUL-terminated strings (argv, then the environment). A negative argc
// counts as 0.
Arguments parseArguments(std::string_view block);

// Whether an environment variable is one the rules read: SHLVL, TERM, CLAUDECODE or CODEX_*, and
// the marks runners leave on the process they start: NODE_CHANNEL_FD (node's fork), and
// WERKZEUG_RUN_MAIN or RUN_MAIN (a reloader running its own command again).
bool keeps(std::string_view name);

}  // namespace ProcessTable
}  // namespace corvale
