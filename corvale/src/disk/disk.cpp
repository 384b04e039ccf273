#include "corvale/disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include "corvale/models.h"
#include "platform/mounts.h"

namespace corvale {
namespace fs = std::filesystem;

DiskSpace DiskSpace::current(const fs::path& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return {};
    return {static_cast<std::int64_t>(info.f_blocks) * static_cast<std::int64_t>(info.f_frsize),
            static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize)};
}

DiskUsage DiskUsage::of(const WalkCounts& counts, std::vector<std::string> repositories) {
    DiskUsage usage(static_cast<std::int64_t>(counts.allocated),
                    static_cast<std::int64_t>(counts.reclaimable));
    usage.repositories = std::move(repositories);
    usage.partial = counts.errors > 0;
    return usage;
}

DiskUsage DiskUsage::measure(const fs::path& path) {
    WalkCounts counts;
    std::vector<std::string> repositories;
    if (measureTree(path, counts, &repositories) != 0) return {};
    return of(counts, std::move(repositories));
}

DiskUsage DiskUsage::measure(const std::vector<fs::path>& paths) {
    DiskUsage sum;
    for (const auto& path : paths) sum += measure(path).namedFrom(path.filename());
    return sum;
}

DiskUsage DiskUsage::namedFrom(const fs::path& from) const {
    DiskUsage named = *this;
    for (auto& repository : named.repositories) {
        const fs::path path = from / repository;  // "" is the measured folder itself
        repository = path.has_filename() ? path.string() : path.parent_path().string();
    }
    return named;
}

std::string DiskUsage::sharedNote() const {
    if (allocated - reclaimable <= 100'000'000) return "";
    return " The file manager shows " + formatBytes(allocated) +
           ", but part of it is shared with other folders.";
}

bool isSymlink(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool isRealDirectory(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isMountPoint(const fs::path& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &info) != 0) return false;
    if (platform::isMountRoot(info)) return true;
    struct stat parent {};
    return ::stat(path.parent_path().c_str(), &parent) == 0 &&
           parent.st_dev != ::makedev(info.stx_dev_major, info.stx_dev_minor);
}

std::optional<Date> modified(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
}

}  // namespace corvale
