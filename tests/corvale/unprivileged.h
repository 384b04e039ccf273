#pragma once

// Runs a check in a forked child without root's powers: as root, the child becomes the user
// "nobody" (uid 65534) after the files it needs are handed to it; otherwise it stays who we are.
// The child may also be denied new threads (a process limit of 0, which binds every user but root).
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace testkit {

inline constexpr uid_t nobody = 65534;

struct ChildCheck {
    std::optional<int> code;  // the check's exit code (128 + a signal that ended it); none when no such
                              // child can be made here
    std::string why;          // why not
};

// The exit codes the child keeps for itself.
inline constexpr int cannotDropRoot = 120;
inline constexpr int threadsStillStart = 121;
// For a check that finds it still reads a folder closed to it (in a user namespace of its own, say).
inline constexpr int readsClosedFolders = 122;

// Closes the folder to everyone; false when this process reads it all the same.
inline bool closeFolder(const std::filesystem::path& folder) {
    ::chmod(folder.c_str(), 0);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    ::close(fd);
    return false;
}

// The folders in `give`, and everything below them, are handed to nobody first when we are root.
inline ChildCheck runUnprivileged(const std::function<int()>& check, const std::vector<std::filesystem::path>& give = {},
                                  bool withoutThreads = false) {
    const bool root = ::geteuid() == 0;
    for (const auto& folder : root ? give : std::vector<std::filesystem::path>{}) {
        std::error_code error;
        ::lchown(folder.c_str(), nobody, nobody);
        for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            ::lchown(it->path().c_str(), nobody, nobody);
        }
    }
    const pid_t pid = ::fork();
    if (pid < 0) return {std::nullopt, "fork failed"};
    if (pid == 0) {
        if (root && (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
                     ::setresuid(nobody, nobody, nobody) != 0)) {
            ::_exit(cannotDropRoot);
        }
        if (withoutThreads) {
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_NPROC, &none);
            try {
                std::thread([] {}).join();
                ::_exit(threadsStillStart);
            } catch (const std::system_error&) {
            }
        }
        int code = 1;
        try {
            code = check();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) return {128 + WTERMSIG(status), ""};
    switch (WEXITSTATUS(status)) {
        case cannotDropRoot: return {std::nullopt, "this machine does not let root become an unprivileged user"};
        case threadsStillStart: return {std::nullopt, "the process limit does not stop new threads here"};
        case readsClosedFolders: return {std::nullopt, "this process reads folders closed to it"};
        default: return {WEXITSTATUS(status), ""};
    }
}

}  // namespace testkit
