#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvale::platform {

using Clock = std::chrono::steady_clock;

// What a spawned child's three standard streams are connected to.
enum class Stream { null, pipe };

struct SpawnSpec {
    std::filesystem::path executable;
    std::vector<std::string> args;  // without argv[0]; argv[0] is the executable's path
    std::vector<std::string> environment;  // "NAME=value"
    std::optional<std::filesystem::path> folder;
    Stream input = Stream::null;
    Stream output = Stream::pipe;
    Stream error = Stream::pipe;
};

// A child process in a process group of its own, with default signal dispositions. The child is
// reaped only by `reap`, so until then its pid, and with it the group id, cannot be reused: every
// signal sent before `reap` reaches the group we started. The pipe ends we hold are non-blocking.
class Child {
public:
    // The started child, or the errno of the failed start.
    static std::variant<Child, int> spawn(const SpawnSpec& spec);

    Child(Child&& other) noexcept;
    Child& operator=(Child&&) = delete;
    Child(const Child&) = delete;
    ~Child();  // kills the group and reaps when the owner did not

    int input() const { return in_; }
    int output() const { return out_; }
    int error() const { return err_; }
    // Readable once the child has exited (a pidfd); -1 when pidfds are unavailable.
    int exitFd() const { return pidfd_; }
    void closeInput();
    void closeOutput();
    void closeError();

    bool hasExited();
    // Waits until the child exits or `deadline` passes; true when it exited.
    bool waitExit(Clock::time_point deadline);
    void signalGroup(int signal);
    // SIGTERM to the group, up to `grace` for the child to exit, then SIGKILL to the group (which
    // also ends stragglers), then reap. Returns the status as `reap` does.
    int stop(double grace);
    // Reaps the child and returns its exit status, or 128 + the signal that ended it. A child that
    // does not die within a second of SIGKILL is reaped by a detached thread.
    int reap();

private:
    Child() = default;
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    bool exited_ = false;
    bool reaped_ = false;
    int status_ = 0;
};

// Seconds from now as a deadline.
Clock::time_point deadlineAfter(double seconds);
// Milliseconds until `deadline` for poll, at least 0 and capped at a day.
int millisecondsUntil(Clock::time_point deadline);

// Writes to a pipe without letting SIGPIPE end the program; returns false on a failed write.
// Waits for room up to `deadline` when the pipe is full.
bool writeNoSignal(int fd, std::string_view bytes, Clock::time_point deadline);

}  // namespace corvale::platform
