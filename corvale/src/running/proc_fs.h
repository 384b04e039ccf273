#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "corvale/date.h"
#include "corvale/process_table.h"

namespace corvale::procfs {

// An open /proc/PID folder. Reads through it fail once that process has gone, so every fact read
// through one handle belongs to the same process even when its pid is reused meanwhile.
class ProcDir {
public:
    explicit ProcDir(std::int32_t pid);
    ~ProcDir();
    ProcDir(const ProcDir&) = delete;
    ProcDir& operator=(const ProcDir&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // The file's bytes, up to `limit`; none when it cannot be read.
    std::optional<std::string> read(const char* name, std::size_t limit = 64 * 1024) const;
    // The link's target; none when it cannot be read.
    std::optional<std::string> link(const char* name) const;
    // A descriptor opened on the file `name` with `flags` (the caller closes it); -1 on failure.
    int open(const char* name, int flags) const;
    // The names in the folder `name` (such as "task"), dot entries left out; empty when it cannot
    // be listed.
    std::vector<std::string> entries(const char* name) const;
    // Calls visit(entry name, target) for each link in the folder `name` (such as "fd") whose
    // target is short (under 64 bytes: a device, a socket, a pipe); longer ones are skipped.
    void eachLink(const char* name, const std::function<void(std::string_view, std::string_view)>& visit) const;

private:
    // Calls visit(folder descriptor, entry name) for each entry of the folder `name` but the dot
    // entries.
    template <class Visit>
    void each(const char* name, Visit visit) const;

    int fd_ = -1;
};

// What status and stat tell about one process.
struct Basics {
    std::int32_t ppid = 0;
    std::int32_t pgid = 0;
    std::int32_t sid = 0;
    std::int32_t tty = 0;     // the controlling terminal's device number; 0 for none
    std::int32_t tpgid = -1;  // the foreground process group of that terminal; -1 for none
    Date started = 0;
    std::uint64_t startTicks = 0;  // the start in clock ticks after boot, which no clock step moves
    std::int32_t tracer = 0;       // the process tracing it; 0 for none
    bool nestedPidNamespace =
        false;  // its pid namespace lies below ours (its NSpid names more than one)
    std::array<uid_t, 3> uids{};  // real, effective, saved
    bool ended = false;           // a zombie or dead task
    bool kernelThread = false;

    bool ownedBy(uid_t uid) const { return uids[0] == uid && uids[1] == uid && uids[2] == uid; }
    // A live process of the user's own: no zombie, no kernel thread.
    bool isLiveOf(uid_t uid) const { return ownedBy(uid) && !ended && !kernelThread; }
};

std::optional<Basics> basics(const ProcDir& dir);
// The same from the texts of status and stat; none when either lacks a field.
std::optional<Basics> basics(const std::string& status, std::string_view stat);

// The executable's path with the kernel's " (deleted)" mark removed; "" when it cannot be read.
std::string executable(const ProcDir& dir);

// cmdline and environ are bounded by the kernel's ARG_MAX.
constexpr std::size_t argumentLimit = 4 << 20;

// The argument vector from cmdline, argv[0] included; empty when it cannot be read.
std::vector<std::string> commandLine(const ProcDir& dir);

// A pipe's inode as `Proc::ends` and `Proc::kept` hold it: tagged, so none equals a socket's.
constexpr std::uint64_t pipeTag = std::uint64_t{1} << 63;

// What a process's open descriptors say, read in one pass over its fd folder.
struct Descriptors {
    std::vector<std::string> ptmx;       // the descriptors open on the pseudo-terminal multiplexer
    std::vector<std::uint64_t> sockets;  // the inodes of its sockets
    // The pipes (tagged, see `pipeTag`) and sockets on its standard input and outputs, and on its
    // other descriptors.
    std::vector<std::uint64_t> standard, other;
    bool inputIsTerminal = false;  // descriptor 0 is a terminal
    bool inputIsPty = false;       // descriptor 0 is a pseudo-terminal's slave
};
Descriptors descriptors(const ProcDir& dir);

// The pseudo-terminal masters the process holds (it is a terminal, a multiplexer or a remote
// session, where the user works): the N of each /dev/pts/N, -1 where the kernel does not say.
// Empty when it holds none.
std::vector<std::int32_t> ptyMasters(const ProcDir& dir, const Descriptors& held);

// N when the device number `tty` (stat's tty_nr) is /dev/pts/N.
std::optional<std::int32_t> ptyIndex(std::int32_t tty);

using Inodes = std::unordered_set<std::uint64_t>;

// What the kernel's socket tables tell about the processes' sockets, read once per look.
struct SocketFacts {
    // The client ends of the connections to a display server: to an X server's socket under
    // /tmp/.X11-unix or a Wayland compositor's "wayland-N" (from the kernel's socket diagnostics;
    // none when those cannot be read), and to an X display over TCP on this machine.
    Inodes display;
    // Each connected Unix socket to the socket at its other end.
    std::unordered_map<std::uint64_t, std::uint64_t> peers;
};
SocketFacts socketFacts();
// Whether a Unix socket address (a leading NUL for an abstract one) is a display server's.
bool isDisplaySocket(std::string_view address);
// The TCP connections to an X display on this machine, by the client's socket inode, from the
// texts of /proc/net/tcp and tcp6: to a port of 6000-6063 that a socket here listens on (an X
// server, or ssh forwarding X), at a loopback address or the connection's own local address.
Inodes tcpDisplayClients(const std::vector<std::string>& tables);

// Whether the process `pid` runs (not ended) and leads its session.
bool leadsSession(std::int32_t pid);

// The texts of /proc/net/tcp and tcp6 (an empty text for one that cannot be read).
std::vector<std::string> tcpTables();

// The listening TCP sockets of this network namespace: inode to port (/proc/net/tcp and tcp6).
std::unordered_map<std::uint64_t, int> listeningPorts();
// The same from the text of one such table.
void addListening(std::string_view table, std::unordered_map<std::uint64_t, int>& ports);

// The pids of the process's children, zombies included; none when they cannot be read.
std::optional<std::vector<std::int32_t>> children(const ProcDir& dir);

// Whether the process runs in a container this program is not in: its pid namespace lies below
// ours, or its cgroup is named by a container's id (64 hexadecimal digits) that ours is not.
bool isContained(const ProcDir& dir, const Basics& basics);
// The container ids (runs of 64 hexadecimal digits) that a cgroup file's paths name.
std::vector<std::string> containerIds(std::string_view cgroups);

// Whether the process holds its terminal's foreground while the terminal passes each key as it is
// typed (not line by line): a prompt or an editor reading the keyboard itself.
bool readsKeys(const ProcDir& dir, const Basics& basics, const Descriptors& held);

// The row of the process open in `dir`, every fact read through that handle, its sockets judged by
// `sockets`. Defined with the process table.
Proc row(const ProcDir& dir, std::int32_t pid, const Basics& basics, const SocketFacts& sockets);

// The wall-clock time of boot as the last look computed it: it moves only when the clock was
// stepped, so a process gets the same start time however often it is read between steps.
Date bootTime();
// Computes the boot time again (on every look), taking the new one when the clock was stepped.
void refreshBootTime();

}  // namespace corvale::procfs
