/*
 * Measures disk space with POSIX calls alone. measureTree opens the top folder, and walk then
 * recurses through open folder descriptors with openat, adding each file's blocks into WalkCounts.
 * DiskUsage turns those counts into sizes for one path or a list of paths. Small helpers report
 * free space, link and folder tests, and modification times.
 */
#include "corvale/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "corvale/models.h"

namespace corvale {
namespace fs = std::filesystem;
namespace {

constexpr int maxDepth = 199;  // subfolders found while walking depths 0..199 are entered
// Opening fails on a symbolic link or on anything that is not a folder, so the walk does not
// follow a link into another tree.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

void countFile(const struct stat& info, WalkCounts& counts) {
    // st_blocks counts 512-byte units whatever the file system's block size, so this is the space
    // allocated, not the file's length.
    const std::uint64_t bytes = static_cast<std::uint64_t>(info.st_blocks) * 512;
    ++counts.files;
    // A file with more links is also reached from elsewhere, so it adds only its share and nothing
    // to reclaimable: 12,288 bytes with 3 links adds 4,096.
    if (info.st_nlink < 2) {
        counts.allocated += bytes;
        counts.reclaimable += bytes;
    } else {
        counts.allocated += bytes / info.st_nlink;
    }
}

// Adds the folder's contents and closes `fd`.
void walk(int fd, dev_t device, int depth, WalkCounts& counts) {
    // On success the DIR owns fd and the closedir below closes it; on failure fd is closed here.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ++counts.errors;
        ::close(fd);
        return;
    }
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        struct stat info {};
        // AT_SYMLINK_NOFOLLOW makes a link count as a file of its own size rather than as its
        // target.
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            ++counts.errors;
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            countFile(info, counts);
            continue;
        }
        // Subfolders past the depth limit are not entered but are counted as errors.
        if (depth > maxDepth) {
            ++counts.errors;
            continue;
        }
        // Unlike other skips this adds no error, so the mounted volume's size is simply left out.
        if (info.st_dev != device) continue;  // another volume mounted inside
        const int child = ::openat(fd, entry->d_name, folderFlags);
        if (child < 0) {
            ++counts.errors;
            continue;
        }
        // The recursive call takes over child, and its own closedir closes it.
        walk(child, device, depth + 1, counts);
    }
    ::closedir(dir);
}

}  // namespace

DiskSpace DiskSpace::current(const fs::path& path) {
    struct statvfs info {};
    // A failed statvfs yields a default-constructed DiskSpace; f_bavail is the space left to
    // unprivileged users, and both values are in fragment-size units.
    if (::statvfs(path.c_str(), &info) != 0) return {};
    return {static_cast<std::int64_t>(info.f_blocks) * static_cast<std::int64_t>(info.f_frsize),
            static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize)};
}

int measureTree(const fs::path& path, WalkCounts& counts) {
    counts = {};
    struct stat info {};
    // Returns the errno of the failing call, or 0; errors met inside the walk show only in
    // counts.errors.
    if (::lstat(path.c_str(), &info) != 0) return errno;
    if (!S_ISDIR(info.st_mode)) {
        countFile(info, counts);
        return 0;
    }
    const int fd = ::open(path.c_str(), folderFlags);
    if (fd < 0) return errno;
    walk(fd, info.st_dev, 0, counts);
    return 0;
}

DiskUsage DiskUsage::measure(const fs::path& path) {
    WalkCounts counts;
    // Only a failure to start the walk yields the default DiskUsage; errors met during the walk do
    // not.
    if (measureTree(path, counts) != 0) return {};
    return {static_cast<std::int64_t>(counts.allocated), static_cast<std::int64_t>(counts.reclaimable)};
}

DiskUsage DiskUsage::measure(const std::vector<fs::path>& paths) {
    DiskUsage sum;
    for (const auto& path : paths) {
        const DiskUsage one = measure(path);
        sum.allocated += one.allocated;
        sum.reclaimable += one.reclaimable;
    }
    return sum;
}

std::string DiskUsage::sharedNote() const {
    // Adds a note only when more than 100,000,000 allocated bytes are not reclaimable; the leading
    // space lets it follow another sentence.
    if (allocated - reclaimable <= 100'000'000) return "";
    return " Finder shows " + formatBytes(allocated) + ", but part of it is shared with other folders.";
}

bool isSymlink(const fs::path& path) {
    struct stat info {};
    // lstat looks at the path itself, so a link to a folder is a link and not a real directory,
    // and a missing path is false for both.
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool isRealDirectory(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<Date> modified(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    // Seconds since the epoch, with the nanoseconds as a fraction, taken from the path itself and
    // not from a link's target.
    return static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
}

}  // namespace corvale
