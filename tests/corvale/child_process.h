#pragma once

// A process the test starts itself, in a process group of its own; killed with its group and
// reaped at the end. Tests signal nothing else.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "corvale/process_table.h"
#include "corvale/running.h"

namespace testkit {

class TestChild {
public:
    // `env` is the whole environment; `uid` runs it as another user (needs root).
    explicit TestChild(std::vector<std::string> argv, std::vector<std::string> env = {},
                       std::optional<std::filesystem::path> folder = std::nullopt,
                       std::optional<uid_t> uid = std::nullopt) {
        std::vector<char*> args, envp;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        const std::string where = folder ? folder->string() : "";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::setpgid(0, 0);
            if (!where.empty() && ::chdir(where.c_str()) != 0) ::_exit(126);
            if (uid && (::setresgid(*uid, *uid, *uid) != 0 ||
                                ::setresuid(*uid, *uid, *uid) != 0)) {
                ::_exit(126);
            }
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        ::close(ready[1]);
        char byte;
        while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);  // end of file: the exec has happened (or the child gave up)
    }
    ~TestChild() {
        // Not reaped before this point, so the pid and its group id still name what we started.
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    TestChild(const TestChild&) = delete;
    TestChild& operator=(const TestChild&) = delete;

    pid_t pid() const { return pid_; }

    // Whether it still runs: not exited (a zombie has exited).
    bool running() const {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }

    bool waitForExit(double seconds) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return !running();
    }

    // Ends it (it stays a zombie until the end of the test, so its pid is not reused meanwhile).
    bool end() const {
        ::kill(-pid_, SIGKILL);
        return waitForExit(20);
    }

    // Its start time as the process table reads it.
    corvale::Date started() const {
        const auto row = corvale::ProcessTable::read(pid_, ::getuid());
        if (!row) throw std::runtime_error("child not readable");
        return row->started;
    }
    corvale::ProcessMark mark() const { return {pid_, started()}; }

private:
    pid_t pid_ = -1;
};

// Waits until `file` exists with content (a child's answer); the content, or "" after `seconds`.
inline std::string awaitFile(const std::filesystem::path& file, double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::FILE* f = std::fopen(file.c_str(), "r")) {
            char buffer[256] = {};
            const auto n = std::fread(buffer, 1, sizeof buffer - 1, f);
            std::fclose(f);
            std::string text(buffer, n);
            if (!text.empty() && text.back() == '\n') return text.substr(0, text.size() - 1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
}

}  // namespace testkit
