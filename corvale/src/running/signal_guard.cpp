#include "running/signal_guard.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "corvale/running_rules.h"
#include "corvale/running_stopper.h"
#include "running/proc_fs.h"

namespace corvale {
namespace {

class Pidfd {
public:
    explicit Pidfd(std::int32_t pid) : fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
    ~Pidfd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Pidfd(Pidfd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Pidfd& operator=(Pidfd&&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Readable once the process has ended (a zombie has ended too).
    bool hasEnded() const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    void terminate() const { ::syscall(SYS_pidfd_send_signal, fd_, SIGTERM, nullptr, 0); }

private:
    int fd_;
};

struct Aim {
    ProcessMark mark;
    Pidfd pidfd;
};

// Waits up to `seconds` for one of the aims still running to end.
void waitForAnEnd(const std::vector<const Aim*>& running, double seconds) {
    std::vector<pollfd> fds;
    for (const auto* aim : running) fds.push_back({aim->pidfd.fd(), POLLIN, 0});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(fds.data(), fds.size(), static_cast<int>(left.count())) != -1) return;
    }
}

std::vector<const Aim*> stillRunning(const std::vector<Aim>& aims) {
    std::vector<const Aim*> running;
    for (const auto& aim : aims) {
        if (!aim.pidfd.hasEnded()) running.push_back(&aim);
    }
    return running;
}

// Tests whether the aims have ended, waiting after each test that finds one running, while `used`
// stays under `tests`; the count goes on across calls.
void awaitEnd(const std::vector<Aim>& aims, int tests, int& used, double pause) {
    for (; used < tests; ++used) {
        const auto running = stillRunning(aims);
        if (running.empty()) return;
        waitForAnEnd(running, pause);
    }
}

// What its live children are: the same executable as `path` or another, one of the `item`'s
// processes or not; a child that cannot be read counts as another, outside the item.
ProcessFacts::Children childrenOf(const procfs::ProcDir& dir, const std::string& path,
                                  const std::vector<ProcessMark>& item) {
    const auto pids = procfs::children(dir);
    if (!pids) return {true, true, true};
    ProcessFacts::Children found;
    for (const auto pid : *pids) {
        const procfs::ProcDir child(pid);
        if (!child.isOpen()) continue;  // reaped meanwhile
        const auto basics = procfs::basics(child);
        if (basics && basics->ended) continue;  // a zombie
        found.any = true;
        found.others = found.others || !basics || procfs::executable(child) != path;
        const auto ours = [&](const ProcessMark& mark) {
            return mark.pid == pid && mark.startedAt(basics->started, basics->startTicks);
        };
        found.outside = found.outside || !basics || std::none_of(item.begin(), item.end(), ours);
    }
    return found;
}

// The marks still naming live processes that the guard allows, with a pidfd each; `refused` is
// set when one may not be signalled. `item` holds every process of the item being stopped.
std::vector<Aim> aimAt(const std::vector<ProcessMark>& marks, const std::vector<ProcessMark>& item,
                       const SignalGuard& guard, const procfs::SocketFacts& sockets,
                       bool& refused) {
    std::vector<Aim> aims;
    for (const auto& mark : marks) {
        // Open the pidfd first and read the process after: when the pidfd's process is still
        // running once the facts are read, they are its facts, and no reused pid is signalled.
        Pidfd pidfd(mark.pid);
        if (!pidfd.isOpen()) {
            refused = refused || errno != ESRCH;  // no pidfds here: no safe way to signal
            continue;
        }
        const procfs::ProcDir dir(mark.pid);
        const auto basics = procfs::basics(dir);
        if (!basics || basics->ended || !mark.startedAt(basics->started, basics->startTicks))
            continue;
        const auto proc = procfs::row(dir, mark.pid, *basics, sockets);
        const auto children = proc.leadsSession() ? childrenOf(dir, proc.path, item) : ProcessFacts::Children{};
        const auto facts = ProcessFacts::of(proc, basics->uids, basics->tty != 0, children);
        if (pidfd.hasEnded()) continue;
        if (!guard.allows(facts)) {
            refused = true;
            continue;
        }
        aims.push_back({mark, std::move(pidfd)});
    }
    return aims;
}

}  // namespace

ProcessFacts ProcessFacts::of(const Proc& proc, const std::array<uid_t, 3>& uids, bool hasTerminal,
                              Children children) {
    std::vector<std::string> command = proc.args;
    if (!command.empty() && !proc.path.empty()) command.front() = proc.path;
    ProcessFacts facts;
    facts.pid = proc.pid;
    facts.uids = uids;
    facts.path = proc.path;
    facts.program = std::string(RunningRules::programOf(command));
    facts.holdsPtyMaster = proc.holdsPtyMaster();
    facts.leadsSession = proc.leadsSession();
    facts.hasTerminal = hasTerminal;
    facts.hasChildren = children.any;
    facts.hasOtherChildren = children.others;
    facts.displayClient = proc.displayClient;
    facts.prompt = RunningRules::isPrompt(proc);
    facts.scriptShell = RunningRules::isScriptShell(proc);
    facts.hasOutsideChildren = children.outside;
    facts.traced = proc.tracer != 0;
    facts.debugger = proc.debugger;
    facts.contained = proc.contained;
    return facts;
}

bool mayStop(const ProcessFacts& facts) {
    using namespace RunningRules;
    if (facts.path.empty() || isSystem(facts.path) || isSessionCritical(facts.path) ||
        isSessionCritical(facts.program) || facts.holdsPtyMaster || facts.displayClient ||
        facts.prompt || facts.traced || facts.debugger || facts.contained) {
        return false;
    }
    if (!facts.leadsSession) return true;
    // A terminal's shell or a session script ends the user's session or terminal with it; a
    // terminal's own script ends only what it exists to run when all it runs is the item's.
    if (isShell(lastComponent(facts.path)) || isShell(facts.program)) {
        return facts.hasTerminal ? facts.scriptShell && !facts.hasOutsideChildren : !facts.hasChildren;
    }
    return !facts.hasOtherChildren;
}

bool mayStop(const Proc& proc, const ProcTable& table, const std::set<std::int32_t>& item) {
    ProcessFacts::Children children;
    if (proc.leadsSession()) {
        for (const auto& [pid, row] : table) {
            if (row.ppid != proc.pid) continue;
            children.any = true;
            children.others = children.others || row.path != proc.path;
            children.outside = children.outside || !item.contains(pid);
        }
    }
    return mayStop(ProcessFacts::of(proc, {}, proc.pty.has_value(), children));
}

SignalGuard SignalGuard::current() {
    SignalGuard guard;
    guard.self = ::getpid();
    guard.uid = ::getuid();
    for (std::int32_t pid = ::getppid(); pid > 1 && guard.ancestors.insert(pid).second;) {
        const auto basics = procfs::basics(procfs::ProcDir(pid));
        if (!basics) break;
        pid = basics->ppid;
    }
    return guard;
}

bool SignalGuard::allows(const ProcessFacts& facts) const {
    const bool ours = facts.uids[0] == uid && facts.uids[1] == uid && facts.uids[2] == uid;
    return facts.pid > 1 && facts.pid != self && !ancestors.contains(facts.pid) && ours && mayStop(facts);
}

std::optional<std::string> terminate(const std::vector<ProcessMark>& marks, const std::vector<ProcessMark>& workers,
                                     int tests, double pause) {
    const auto guard = SignalGuard::current();
    const auto sockets = procfs::socketFacts();
    std::vector<ProcessMark> item(marks);
    item.insert(item.end(), workers.begin(), workers.end());
    bool refused = false;
    int used = 0;
    const auto aims = aimAt(marks, item, guard, sockets, refused);
    for (const auto& aim : aims) aim.pidfd.terminate();
    awaitEnd(aims, tests, used, pause);
    if (refused || !stillRunning(aims).empty()) return RunningStopper::processKeptRunning;

    // The server is down; workers it did not take with it have no one left to replace them.
    const auto rest = aimAt(workers, item, guard, sockets, refused);
    for (const auto& aim : rest) aim.pidfd.terminate();
    awaitEnd(rest, tests, used, pause);
    if (refused || !stillRunning(rest).empty()) return RunningStopper::processKeptRunning;
    return std::nullopt;
}

}  // namespace corvale
