#pragma once

// Mounts for tests, in a mount namespace of the test process's own, so that no other process ever
// sees them.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace testkit {

namespace detail {
inline bool writeProcFile(const char* file, const std::string& text) {
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}
}  // namespace detail

// Gives this test process a mount namespace of its own; the reason when the machine doesn't allow
// it. Root gets one directly; a normal user gets one inside a user namespace of its own, in which
// it keeps its own ids. Call it before the test starts any thread.
inline std::optional<std::string> privateMounts() {
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace of its own: ") + std::strerror(errno);
    } else {
        const std::string uid = std::to_string(::geteuid()), gid = std::to_string(::getegid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            const bool threads = errno == EINVAL;  // a process with threads can't have one
            return std::string("no user namespace of its own: ") + std::strerror(errno) +
                   (threads ? " (other threads run in this process)" : "");
        }
        if (!detail::writeProcFile("/proc/self/setgroups", "deny") ||
            !detail::writeProcFile("/proc/self/uid_map", uid + " " + uid + " 1\n") ||
            !detail::writeProcFile("/proc/self/gid_map", gid + " " + gid + " 1\n")) {
            return std::string("its own ids can't be mapped in a user namespace: ") + std::strerror(errno);
        }
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("mounts can't be made private: ") + std::strerror(errno);
    }
    return std::nullopt;
}

// A mount for the length of a test.
struct Mount {
    std::filesystem::path point;
    bool mounted = false;
    Mount(const char* source, std::filesystem::path at, const char* type, unsigned long flags,
          const char* options = nullptr)
        : point(std::move(at)) {
        std::filesystem::create_directories(point);
        mounted = ::mount(source, point.c_str(), type, flags, options) == 0;
    }
    ~Mount() {
        if (mounted) ::umount2(point.c_str(), MNT_DETACH);
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
};

}  // namespace testkit
