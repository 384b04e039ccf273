/*
 * Opens a folder by descending an absolute path from "/" one name at a time with O_NOFOLLOW, each
 * open relative to the last descriptor, which is then closed, so one descriptor is held at a time.
 */
#include "platform/no_links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace corvale::platform {

int openFolderNoLinks(const std::filesystem::path& folder) {
    if (!folder.is_absolute()) {
        errno = EINVAL;
        return -1;
    }
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const auto& part : folder.relative_path()) {
        const std::string name = part.string();
        // Checked at the start of each step, so a failed open of "/" or of the previous part
        // returns -1 with that failure's errno.
        if (fd < 0) return -1;
        if (name.empty()) continue;  // a trailing "/"
        if (name == "." || name == "..") {
            ::close(fd);
            errno = EINVAL;
            return -1;
        }
        const int next = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // errno is saved across close and restored, so the caller sees openat's error, not one
        // from close.
        const int error = errno;
        ::close(fd);
        fd = next;
        errno = error;
        // O_PATH with O_NOFOLLOW may open a link itself: only a real folder lets the descent go on.
        struct stat info {};
        if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode))) {
            ::close(fd);
            fd = -1;
            errno = ENOTDIR;
        }
    }
    return fd;
}

}  // namespace corvale::platform
