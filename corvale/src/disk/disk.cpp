/*
 * Turns walk counts into DiskUsage values and combines them, alongside free-space, link, folder,
 * mount-point and modification-time queries on single paths. A list of paths is measured one path
 * at a time. Each result's names are prefixed with its path's last component, and the results are
 * summed with +=. That sum merges the hard-linked files both sides met, so a file whose links all
 * lie inside the measured paths becomes reclaimable.
 */
#include "corvale/disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>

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

std::uint64_t LinkedFile::share() const {
    // An unknown link count, or every link met, gives the whole size.
    if (links == 0 || met >= links) return bytes;
    // Computes bytes*met/links without forming bytes*met: bytes 10, links 3 and met 2 give 10/3*2
    // = 6 plus 10%3*2/3 = 0, so 6.
    return bytes / links * met + bytes % links * met / links;
}

DiskUsage DiskUsage::of(const WalkCounts& counts, WalkFound found) {
    DiskUsage usage(static_cast<std::int64_t>(counts.allocated),
                    static_cast<std::int64_t>(counts.reclaimable));
    usage.repositories = std::move(found.repositories);
    usage.unread = std::move(found.unread);
    usage.linked = std::move(found.linked);
    // Any error during the walk marks the usage partial.
    usage.partial = counts.errors > 0;
    return usage;
}

DiskUsage DiskUsage::measure(const fs::path& path) {
    WalkCounts counts;
    WalkFound found;
    if (measureTree(path, counts, &found) != 0) return {};
    return of(counts, std::move(found));
}

DiskUsage DiskUsage::measure(const std::vector<fs::path>& paths) {
    DiskUsage sum;
    for (const auto& path : paths) sum += measure(path).namedFrom(path.filename());
    return sum;
}

DiskUsage DiskUsage::namedFrom(const fs::path& from) const {
    DiskUsage named = *this;
    for (auto* names : {&named.repositories, &named.unread}) {
        for (auto& name : *names) {
            // With from "cache", the name "a/b" becomes "cache/a/b", and "" gives "cache/", whose
            // empty file name makes the next line keep "cache".
            const fs::path path = from / name;  // "" is the measured folder itself
            name = path.has_filename() ? path.string() : path.parent_path().string();
        }
    }
    return named;
}

DiskUsage& DiskUsage::operator+=(const DiskUsage& other) {
    allocated += other.allocated;
    reclaimable += other.reclaimable;
    repositories.insert(repositories.end(), other.repositories.begin(), other.repositories.end());
    unread.insert(unread.end(), other.unread.begin(), other.unread.end());
    partial = partial || other.partial;
    // Both lists are in device and inode order; a file in both is counted again from its links.
    const auto before = [](const LinkedFile& a, const LinkedFile& b) {
        return a.device != b.device ? a.device < b.device : a.inode < b.inode;
    };
    std::vector<LinkedFile> merged;
    merged.reserve(linked.size() + other.linked.size());
    auto mine = linked.begin();
    for (auto theirs = other.linked.begin();
         mine != linked.end() || theirs != other.linked.end();) {
        if (theirs == other.linked.end() || (mine != linked.end() && before(*mine, *theirs))) {
            merged.push_back(*mine++);
        } else if (mine == linked.end() || before(*theirs, *mine)) {
            merged.push_back(*theirs++);
        } else {
            // The same file seen from both sides: its link count is the larger one, and the links
            // met add up, capped at that count.
            LinkedFile both = *mine;
            both.links = std::max(mine->links, theirs->links);
            both.met = std::min<nlink_t>(both.links, mine->met + theirs->met);
            // Each side already added its own share to allocated; this replaces both with the
            // share for the joint count.
            allocated += static_cast<std::int64_t>(both.share()) -
                         static_cast<std::int64_t>(mine->share() + theirs->share());
            // With links 3, met 1 here and 2 there, all 3 are met, so the file's own bytes become
            // reclaimable and it leaves the list.
            if (both.met < both.links) {
                merged.push_back(both);
            } else {
                reclaimable += static_cast<std::int64_t>(both.own);
            }
            ++mine, ++theirs;
        }
    }
    linked = std::move(merged);
    return *this;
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
    // The path is a mount point if the platform reports a mount root, or if its device differs
    // from its parent's; a failed statx gives false.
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
