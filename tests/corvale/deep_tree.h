#pragma once

// Trees deeper than a path can name, and how much memory a walk of one takes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace testkit {

// Makes `levels` nested folders named `name` inside `folder`, each relative to the one above (the
// path of the deepest may be longer than the system allows), and returns the deepest one open; -1
// when one could not be made.
inline int nest(const std::filesystem::path& folder, int levels, const std::string& name) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < levels && fd >= 0; ++level) {
        const int next = ::mkdirat(fd, name.c_str(), 0700) == 0
                             ? ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : -1;
        ::close(fd);
        fd = next;
    }
    return fd;
}

namespace detail {
// The process's resident size now ("VmRSS") or at its peak ("VmHWM"), in kB.
inline std::int64_t statusKilobytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(key + ":")) return std::atoll(line.c_str() + key.size() + 1);
    }
    return -1;
}
}  // namespace detail

// How many bytes of memory `run` adds at its peak, run in a forked child (whose peak starts at
// what it inherits); none when that can't be told. Call it before the test starts threads.
inline std::optional<std::int64_t> peakGrowth(const std::function<void()>& run) {
    int pipe[2];
    if (::pipe(pipe) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        ::close(pipe[0]);
        const std::int64_t before = detail::statusKilobytes("VmRSS");
        run();
        const std::int64_t growth = (detail::statusKilobytes("VmHWM") - before) * 1024;
        const bool told = before >= 0 && ::write(pipe[1], &growth, sizeof growth) == sizeof growth;
        ::_exit(told ? 0 : 1);
    }
    ::close(pipe[1]);
    std::int64_t growth = -1;
    const bool read = ::read(pipe[0], &growth, sizeof growth) == sizeof growth;
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return growth;
}

}  // namespace testkit
