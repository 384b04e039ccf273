/*
 * Writes files by replacing them whole, through a synced temporary file and a rename, optionally
 * following symbolic links to the file they finally name. It also reads regular files up to a byte
 * limit and walks folders to a fixed depth. Failing writers return false with errno telling the
 * failed call's reason.
 */
#include "corvale/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <vector>

namespace corvale {
namespace fs = std::filesystem;
namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Each call takes a random suffix from a thread-local generator, so concurrent writers to one file
// pick different temporary names; the leading dot hides it from ordinary listings.
std::string temporaryName(const fs::path& path) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return "." + path.filename().string() + ".tmp-" + std::to_string(random());
}

// As many links as the kernel follows in one path name.
constexpr int linkLimit = 40;

// Removes the temporary file of a failed write, keeping the failure's errno.
bool abandon(const fs::path& temporary) {
    const int why = errno;
    ::unlink(temporary.c_str());
    errno = why;
    return false;
}

// Replaces `file` by a new one holding `bytes`, through a temporary file in its folder; the new
// file gets `mode` when given, else 0600.
bool replace(const fs::path& file, std::string_view bytes, std::optional<mode_t> mode) {
    // The temporary sits in the target's own folder, so the rename stays within one file system
    // and swaps the file in one step.
    const fs::path folder = file.parent_path();
    const fs::path temporary = folder / temporaryName(file);
    // O_EXCL and O_NOFOLLOW mean an existing file or link at the temporary name is never written
    // through.
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const bool written =
        (!mode || ::fchmod(fd, *mode) == 0) && writeAll(fd, bytes) && ::fsync(fd) == 0;
    // errno is saved before close, whose own failure would otherwise replace the reason a write
    // failed.
    const int why = errno;
    const bool closed = ::close(fd) == 0;
    if (!written) errno = why;
    if (!written || !closed || ::rename(temporary.c_str(), file.c_str()) != 0)
        return abandon(temporary);
    // Syncing the folder makes the rename itself durable; if the folder can't be opened the result
    // is still true.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace

bool writeFileAtomically(const fs::path& path, std::string_view bytes) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    return replace(path, bytes, std::nullopt);
}

bool writeFileThroughLinks(const fs::path& path, std::string_view bytes) {
    const auto target = linkTarget(path);
    if (!target) return false;
    // Parent folders are created only when the path is no link; the folder a link points into must
    // already exist.
    if (*target == path) {
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
    }
    std::optional<mode_t> mode;
    struct stat info {};
    // A regular target keeps its permission bits, so 0644 stays 0644; a missing one is created
    // 0600.
    if (::stat(target->c_str(), &info) == 0 && S_ISREG(info.st_mode)) mode = info.st_mode & 0777;
    return replace(*target, bytes, mode);
}

std::optional<fs::path> linkTarget(const fs::path& path) {
    fs::path current = path;
    // links counts the links followed so far. When 40 have been followed and current is still a
    // link, the result is ELOOP. A relative target "b" of folder/a becomes folder/b.
    for (int links = 0;; ++links) {
        struct stat info {};
        // What cannot be looked at is no link: reading or writing it says why.
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        if (links == linkLimit) {
            errno = ELOOP;
            return std::nullopt;
        }
        std::error_code error;
        const fs::path target = fs::read_symlink(current, error);
        if (error) {
            errno = error.value();
            return std::nullopt;
        }
        // Joined, not normalised: ".." after a linked folder is the kernel's to resolve.
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
}

std::optional<std::string> readFile(const fs::path& path, std::size_t limit) {
    // O_NONBLOCK keeps the open from waiting on a FIFO; the fstat check then refuses anything but
    // a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    auto bytes = readFile(fd, limit);
    ::close(fd);
    return bytes;
}

std::optional<std::string> readFile(int fd, std::size_t limit) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::string bytes;
    // Room for what the file holds now, made once (a file that grows meanwhile still reads whole).
    bytes.reserve(std::min(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)), limit));
    char buffer[65536];
    while (bytes.size() < limit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    // A read can pass the limit by up to one buffer. With a limit of 10 and a 100-byte file, 100
    // bytes are read and the first 10 kept.
    if (bytes.size() > limit) bytes.resize(limit);
    return bytes;
}

// Visits entries from level 1, the folder's own, through `levels`. All of a folder's entries are
// visited before any of its subfolders. Linked folders are visited but not entered, a folder that
// can't be listed ends quietly, and with levels 0 nothing is visited.
void forEachBelow(const fs::path& folder, int levels,
                  const std::function<void(const fs::directory_entry&, int)>& visit) {
    const auto walk = [&](const auto& self, const fs::path& at, int level) -> void {
        if (level > levels) return;
        std::vector<fs::path> folders;
        std::error_code error;
        for (fs::directory_iterator it(at, error), end; !error && it != end; it.increment(error)) {
            visit(*it, level);
            std::error_code kind;
            if (level < levels && it->is_directory(kind) && !it->is_symlink(kind))
                folders.push_back(it->path());
        }
        for (const auto& sub : folders) self(self, sub, level + 1);
    };
    walk(walk, folder, 1);
}

}  // namespace corvale
