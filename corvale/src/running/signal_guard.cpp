#include "running/signal_guard.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>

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

}  // namespace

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
    return facts.pid > 1 && facts.pid != self && !ancestors.contains(facts.pid) && ours && !facts.path.empty() &&
           !RunningRules::isSystem(facts.path) && !RunningRules::isSessionCritical(facts.path) &&
           !RunningRules::isSessionCritical(facts.program) && !facts.holdsPtyMaster &&
           !(facts.leadsSession && (facts.hasTerminal || facts.hasChildren));
}

std::optional<std::string> terminate(const std::vector<ProcessMark>& marks, int tests, double pause) {
    const auto guard = SignalGuard::current();
    std::vector<Aim> aims;
    bool refused = false;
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
        if (!basics || basics->ended || std::abs(basics->started - mark.started) >= 1.0) continue;
        auto command = procfs::commandLine(dir);
        const auto path = procfs::executable(dir);
        if (!command.empty()) command.front() = path;
        const bool leadsSession = basics->sid == mark.pid;
        const ProcessFacts facts{mark.pid,
                                 basics->uids,
                                 path,
                                 std::string(RunningRules::programOf(command)),
                                 procfs::holdsPtyMaster(dir),
                                 leadsSession,
                                 basics->tty != 0,
                                 leadsSession && procfs::hasChildren(dir)};
        if (pidfd.hasEnded()) continue;
        if (!guard.allows(facts)) {
            refused = true;
            continue;
        }
        aims.push_back({mark, std::move(pidfd)});
    }

    for (const auto& aim : aims) aim.pidfd.terminate();
    for (int test = 0; test < tests; ++test) {
        const auto running = stillRunning(aims);
        if (running.empty()) break;
        waitForAnEnd(running, pause);
    }
    if (refused || !stillRunning(aims).empty()) return RunningStopper::processKeptRunning;
    return std::nullopt;
}

}  // namespace corvale
