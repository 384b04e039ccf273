/*
 * Runs external tools found on a search path, with an environment built for them, and collects
 * their output. run looks up the tool with find and spawns it with the block from environment. It
 * then hands the child to drain, which polls both pipes, the child's exit descriptor and a
 * StopWaker until everything closes or a deadline or stop ends it. The child is then reaped for
 * its status. StopWaker turns a std::stop_token into a readable eventfd, so a stop request wakes
 * the same poll call that waits for output.
 */
#include "corvale/shell.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "corvale/split.h"
#include "corvale/utf8.h"
#include "foundation/shell_internal.h"
#include "platform/process.h"

extern char** environ;

namespace corvale {
namespace fs = std::filesystem;
using platform::Child;
using platform::Clock;

std::string CommandResult::text() const { return decodeUtf8Lossy(stdout); }

std::vector<std::string> CommandResult::lines() const {
    const std::string all = text();
    std::vector<std::string> result;
    for (auto line : splitLines(all)) result.emplace_back(line);
    return result;
}

namespace detail {

// The stop_callback writes 1 into the eventfd counter, which makes it readable. If the token is
// already stopped, std::stop_callback runs the callback at once, inside this constructor. When
// eventfd fails, no callback is registered and fd() stays negative, so drain leaves it out of the
// poll set.
StopWaker::StopWaker(std::stop_token token) : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) return;
    callback_.emplace(std::move(token), std::function<void()>([fd = fd_] {
                          const std::uint64_t one = 1;
                          [[maybe_unused]] auto n = ::write(fd, &one, sizeof one);
                      }));
}

StopWaker::~StopWaker() {
    // The std::stop_callback destructor also waits for a callback already running on another
    // thread, so the write never lands on a closed or reused descriptor.
    callback_.reset();  // unregistered before the descriptor closes
    if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> environmentBlock() {
    std::vector<std::string> block;
    // Shell::environment returns a std::map, so entries come out sorted by name, each name once.
    for (const auto& [name, value] : Shell::environment()) block.push_back(name + "=" + value);
    return block;
}

std::vector<std::string> inheritedEnvironmentForTools() {
    std::vector<std::string> block;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        // Claude Code's own variables would change what `claude` does, but for the folder that
        // holds the user's login and settings.
        if (!entry.starts_with("CLAUDE") || entry.starts_with("CLAUDE_CONFIG_DIR=")) block.emplace_back(entry);
    }
    return block;
}

}  // namespace detail

namespace {

struct Reading {
    std::string output;
    std::string error;
    bool timedOut = false;
};

// Reads both pipes until they close and the child has exited. At the deadline (or a stop) the
// group gets SIGTERM; after the grace SIGKILL, and reading ends whoever still holds the pipes.
Reading drain(Child& child, double timeout, const std::stop_token& stop) {
    Reading r;
    // Lives for the whole loop; its descriptor becomes readable once a stop is requested.
    detail::StopWaker waker(stop);
    const Clock::time_point deadline = platform::deadlineAfter(timeout);
    std::optional<Clock::time_point> killAt;
    std::array<char, 65536> buffer;

    while (true) {
        // Asked once per round: a child that exits between two asks must not drop its pidfd from
        // the poll set while the round still waits for it.
        const bool exited = child.hasExited();
        // The loop ends normally only when both pipes are at end of file and the child has exited,
        // so output written just before exit is still read.
        if (child.output() < 0 && child.error() < 0 && exited) break;
        // Runs once, because killAt is set right after and SIGTERM is not repeated. A stop request
        // is also reported as timedOut.
        if (!killAt && (Clock::now() >= deadline || stop.stop_requested())) {
            r.timedOut = true;
            child.signalGroup(SIGTERM);
            killAt = platform::deadlineAfter(Shell::killGrace);
        }
        if (killAt && Clock::now() >= *killAt) {
            // Breaks without waiting for the pipes: whatever was read so far is returned, and run
            // reaps the child afterwards.
            child.signalGroup(SIGKILL);
            break;
        }
        std::array<pollfd, 4> fds{};
        int count = 0;
        // The exit descriptor is dropped once the child has exited, and the waker once killing has
        // begun. Both stay readable and would make every poll return at once.
        for (int fd : {child.output(), child.error(), exited ? -1 : child.exitFd(),
                       killAt ? -1 : waker.fd()}) {
            if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
        }
        int wait = platform::millisecondsUntil(killAt ? *killAt : deadline);
        // Without an exit descriptor, nothing wakes poll when the child exits, so it polls every
        // 10 ms until hasExited says so.
        if (child.exitFd() < 0 && !exited) wait = std::min(wait, 10);
        // A signal that interrupts poll just starts a new round; any other poll failure ends
        // reading.
        if (::poll(fds.data(), count, wait) < 0 && errno != EINTR) break;
        for (int i = 0; i < count; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const int fd = fds[i].fd;
            // The exit descriptor and the waker only wake the loop; their state is read through
            // hasExited and stop_requested.
            if (fd != child.output() && fd != child.error()) continue;
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n > 0) {
                (fd == child.output() ? r.output : r.error).append(buffer.data(), static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // End of file, or a read error other than EAGAIN or EINTR, closes that pipe so the
                // next round leaves it out.
                fd == child.output() ? child.closeOutput() : child.closeError();
            }
        }
    }
    return r;
}

}  // namespace

namespace Shell {

std::optional<fs::path> find(const std::string& name) { return find(name, effectivePath()); }

std::optional<fs::path> find(const std::string& name, const std::vector<std::string>& folders) {
    // The first folder in order holding an executable non-folder wins. An empty name yields
    // "folder/", a directory, so it is never found.
    for (const auto& folder : folders) {
        const std::string candidate = folder + "/" + name;
        struct stat info {};
        if (::access(candidate.c_str(), X_OK) == 0 && ::stat(candidate.c_str(), &info) == 0 &&
            !S_ISDIR(info.st_mode)) {
            return fs::path(candidate);
        }
    }
    return std::nullopt;
}

std::map<std::string, std::string> environment() {
    std::map<std::string, std::string> env;
    for (const auto& entry : detail::inheritedEnvironmentForTools()) {
        const auto equals = entry.find('=');
        if (equals == std::string::npos) continue;
        // Entries without '=' are skipped; a name seen twice keeps its last value.
        env.insert_or_assign(entry.substr(0, equals), entry.substr(equals + 1));
    }
    std::string path;
    // PATH is rebuilt from effectivePath joined with ':' and replaces any inherited value; with no
    // folders it is the empty string.
    for (const auto& folder : effectivePath()) path += (path.empty() ? "" : ":") + folder;
    env["PATH"] = path;
    // LC_ALL=C keeps tool output in the untranslated C locale. The two GIT_ settings keep git from
    // taking optional locks or prompting on the terminal.
    env["LC_ALL"] = "C";
    env["GIT_OPTIONAL_LOCKS"] = "0";
    env["GIT_TERMINAL_PROMPT"] = "0";
    return env;
}

CommandResult run(const std::string& tool, const std::vector<std::string>& args, double timeout,
                  const std::optional<fs::path>& folder, std::stop_token stop) {
    const auto executable = find(tool);
    // 127 and 126 follow the shell's codes for a command not found and one that could not be
    // started; the reason goes in the error text.
    if (!executable) return CommandResult{127, {}, tool + " not found", false};

    platform::SpawnSpec spec{*executable, args, detail::environmentBlock(), folder};
    auto spawned = Child::spawn(spec);
    if (auto* error = std::get_if<int>(&spawned)) {
        return CommandResult{126, {}, std::strerror(*error), false};
    }
    Child& child = std::get<Child>(spawned);
    Reading r = drain(child, timeout, stop);
    const int status = child.reap();
    // stderr is decoded and trimmed of white space at both ends, while stdout stays raw bytes.
    return CommandResult{status, std::move(r.output), std::string(trimWhitespace(decodeUtf8Lossy(r.error))),
                         r.timedOut};
}

}  // namespace Shell
}  // namespace corvale
