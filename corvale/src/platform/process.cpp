/*
 * Starts a child with posix_spawn in a process group of its own, each standard stream on /dev/null
 * or a close-on-exec pipe, and hands the parent's ends, the pid and a pidfd to a move-only Child.
 * Exit is noticed with waitid and WNOWAIT, leaving a zombie that keeps the pid reserved until reap
 * collects it with waitpid, so the signals of signalGroup, stop and reap land on the group that
 * was started. writeNoSignal feeds a non-blocking pipe up to a deadline with SIGPIPE held off.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

namespace corvale::platform {
namespace {

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    return fd >= 0 ? static_cast<int>(fd) : -1;
#else
    (void)pid;
    return -1;
#endif
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int decodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Example: a child ended by SIGKILL (9) gives 137, as a shell reports it.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return status;
}

// Both ends close on exec, so a child started concurrently on another thread never inherits them.
bool makePipe(int ends[2]) { return ::pipe2(ends, O_CLOEXEC) == 0; }

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

struct SpawnResources {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    // Runs on every return from spawn: after a successful start it closes the child's pipe ends,
    // which the child holds copies of, while the parent's ends have already been moved out as -1.
    ~SpawnResources() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]}) closeFd(*fd);
    }
};

}  // namespace

Clock::time_point deadlineAfter(double seconds) {
    const double capped = std::clamp(seconds, 0.0, 86400.0 * 365);
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(capped));
}

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // ceil makes 0.3 ms left give 1, not 0, so a wait never ends with time still to spare; 0 comes
    // only once the deadline has passed.
    return static_cast<int>(std::clamp<long long>(left, 0, 86'400'000));
}

std::variant<Child, int> Child::spawn(const SpawnSpec& spec) {
    SpawnResources r;
    posix_spawn_file_actions_init(&r.actions);
    posix_spawnattr_init(&r.attributes);

    // For a pipe, the child's end (the read end for stdin, the write end otherwise) is dup2'd onto
    // the target; dup2 clears close-on-exec on the copy, so only the target reaches the new
    // program.
    const auto wire = [&](Stream stream, int target, int ends[2], bool childReads) -> bool {
        if (stream == Stream::null) {
            return posix_spawn_file_actions_addopen(&r.actions, target, "/dev/null",
                                                    childReads ? O_RDONLY : O_WRONLY, 0) == 0;
        }
        if (!makePipe(ends)) return false;
        return posix_spawn_file_actions_adddup2(&r.actions, childReads ? ends[0] : ends[1], target) == 0;
    };
    if (!wire(spec.input, STDIN_FILENO, r.in, true) || !wire(spec.output, STDOUT_FILENO, r.out, false) ||
        !wire(spec.error, STDERR_FILENO, r.err, false)) {
        // EMFILE is returned when errno is 0, so the int alternative never holds 0.
        return errno ? errno : EMFILE;
    }
    if (spec.folder) posix_spawn_file_actions_addchdir_np(&r.actions, spec.folder->c_str());

    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Every signal is reset to its default action and the mask emptied, so ignored or blocked
    // signals of this process don't carry over; a pgroup of 0 makes the child's group id its own
    // pid, which kill(-pid_) relies on.
    posix_spawnattr_setsigdefault(&r.attributes, &all);
    posix_spawnattr_setsigmask(&r.attributes, &none);
    posix_spawnattr_setpgroup(&r.attributes, 0);
    posix_spawnattr_setflags(&r.attributes,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    std::string argv0 = spec.executable.string();
    argv.push_back(argv0.data());
    std::vector<std::string> args = spec.args;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = spec.environment;
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, argv0.c_str(), &r.actions, &r.attributes, argv.data(), envp.data());
    if (failed != 0) return failed;

    Child child;
    child.pid_ = pid;
    child.pidfd_ = openPidfd(pid);
    // exchange leaves -1 in SpawnResources, so its destructor closes only the child's ends; a
    // stream set to null leaves -1 here too.
    child.in_ = std::exchange(r.in[1], -1);
    child.out_ = std::exchange(r.out[0], -1);
    child.err_ = std::exchange(r.err[0], -1);
    for (int fd : {child.in_, child.out_, child.err_}) {
        if (fd >= 0) setNonBlocking(fd);
    }
    return child;
}

// The moved-from object gets -1 descriptors and reaped_ true, so its destructor neither signals,
// reaps nor closes anything.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      in_(std::exchange(other.in_, -1)),
      out_(std::exchange(other.out_, -1)),
      err_(std::exchange(other.err_, -1)),
      exited_(other.exited_),
      reaped_(std::exchange(other.reaped_, true)),
      status_(other.status_) {}

Child::~Child() {
    if (pid_ > 0 && !reaped_) {
        signalGroup(SIGKILL);
        reap();
    }
    closeInput();
    closeOutput();
    closeError();
    closeFd(pidfd_);
}

void Child::closeInput() { closeFd(in_); }
void Child::closeOutput() { closeFd(out_); }
void Child::closeError() { closeFd(err_); }

bool Child::hasExited() {
    if (exited_ || reaped_) return true;
    siginfo_t info{};
    // WNOWAIT leaves the child waitable, so its pid stays taken; si_pid is compared because
    // WNOHANG returns 0 with si_pid 0 while the child still runs.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) {
        exited_ = true;
    }
    return exited_;
}

bool Child::waitExit(Clock::time_point deadline) {
    while (!hasExited()) {
        const int wait = millisecondsUntil(deadline);
        if (wait == 0) return false;
        if (pidfd_ >= 0) {
            // The pidfd turns readable when the process exits; a timeout or EINTR just loops back
            // to hasExited.
            pollfd p{pidfd_, POLLIN, 0};
            ::poll(&p, 1, wait);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait, 10)));
        }
    }
    return true;
}

void Child::signalGroup(int signal) {
    // Safe from pid reuse: the child is not reaped yet, so its pid still names our group.
    if (pid_ > 0 && !reaped_) ::kill(-pid_, signal);
}

int Child::stop(double grace) {
    signalGroup(SIGTERM);
    waitExit(deadlineAfter(grace));
    signalGroup(SIGKILL);
    return reap();
}

int Child::reap() {
    if (reaped_) return status_;
    // One second to exit, then SIGKILL and one more, so reap gives up after about two seconds; a
    // child that has exited is collected at once.
    if (!waitExit(deadlineAfter(1.0))) {
        signalGroup(SIGKILL);
        if (!waitExit(deadlineAfter(1.0))) {
            // Stuck in the kernel: leave the reaping to a thread so the caller keeps its bound
            // (without a thread to spare, it stays unreaped while this process runs).
            try {
                std::thread([pid = pid_] {
                    int status = 0;
                    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                    }
                }).detach();
            } catch (const std::system_error&) {
            }
            reaped_ = true;
            // The real status is never collected here, so 137 is reported as if SIGKILL had ended
            // it.
            status_ = 128 + SIGKILL;
            return status_;
        }
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    status_ = decodeStatus(status);
    return status_;
}

bool writeNoSignal(int fd, std::string_view bytes, Clock::time_point deadline) {
    // SIGPIPE from a write is sent to the writing thread: block it here, and take back a pending
    // one before unblocking so it never reaches the program.
    sigset_t pipeSet, previous;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSet, &previous);
    bool ok = true;
    bool broken = false;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            const int wait = millisecondsUntil(deadline);
            // A full pipe waits for room until the deadline; a timeout, a poll error or a passed
            // deadline falls through to failure with errno as write or poll left it.
            if (wait > 0 && ::poll(&p, 1, wait) > 0) continue;
        }
        broken = errno == EPIPE;
        ok = false;
        break;
    }
    if (broken) {
        const timespec zero{0, 0};
        // A zero timeout consumes each pending SIGPIPE without waiting; -1 comes back once none is
        // left.
        while (::sigtimedwait(&pipeSet, nullptr, &zero) == SIGPIPE) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

}  // namespace corvale::platform
