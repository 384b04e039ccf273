/*
 * Estimates how much of a file's allocated space is its own on file systems where extents can be
 * shared with other files. mayShare tests the file system type of an open descriptor. privateBytes
 * reads the file's extent map with FIEMAP in batches of 128, sums logical and shared lengths, and
 * scales the allocated size by the unshared fraction. Any failure to open or query returns the
 * full allocated figure.
 */
#include "disk/shared_extents.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>

namespace corvale::extents {
namespace {

constexpr __fsword_t bcachefsMagic = static_cast<__fsword_t>(0xca451a4e);  // not in this kernel's headers
constexpr unsigned batch = 128;                                            // extents per question

// A fiemap request with room for one batch of answers.
struct Request {
    // Aligned room for the header followed by one batch of extent records, which the kernel writes
    // after it.
    alignas(struct fiemap) unsigned char bytes[sizeof(struct fiemap) + batch * sizeof(struct fiemap_extent)];
    struct fiemap& head() { return *reinterpret_cast<struct fiemap*>(bytes); }
};

}  // namespace

bool mayShare(int fd) {
    struct statfs volume {};
    if (::fstatfs(fd, &volume) != 0) return false;
    return volume.f_type == static_cast<__fsword_t>(BTRFS_SUPER_MAGIC) ||
           volume.f_type == static_cast<__fsword_t>(XFS_SUPER_MAGIC) || volume.f_type == bcachefsMagic;
}

std::uint64_t privateBytes(int folder, const char* name, std::uint64_t allocated) {
    // O_NOFOLLOW makes a link fail to open, so it counts as fully allocated; O_NONBLOCK keeps a
    // FIFO from blocking the open.
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return allocated;
    Request request;
    struct fiemap& map = request.head();
    std::uint64_t total = 0;
    std::uint64_t shared = 0;
    std::uint64_t from = 0;
    for (bool last = false; !last;) {
        // Cleared each round, as the kernel writes the mapped count and flags into the header.
        map = {};
        map.fm_start = from;
        map.fm_length = FIEMAP_MAX_OFFSET - from;
        map.fm_extent_count = batch;
        if (::ioctl(fd, FS_IOC_FIEMAP, &map) != 0) {
            ::close(fd);
            return allocated;
        }
        const unsigned mapped = std::min(map.fm_mapped_extents, batch);
        if (mapped == 0) break;
        for (unsigned i = 0; i < mapped; ++i) {
            const auto& extent = map.fm_extents[i];
            total += extent.fe_length;
            if (extent.fe_flags & FIEMAP_EXTENT_SHARED) shared += extent.fe_length;
            last = last || (extent.fe_flags & FIEMAP_EXTENT_LAST);
        }
        const auto& end = map.fm_extents[mapped - 1];
        // If the last extent ends at or before the start asked for, the loop would not advance, so
        // it stops with the sums so far.
        if (end.fe_logical + end.fe_length <= from) break;  // no progress: take what we have
        from = end.fe_logical + end.fe_length;
    }
    ::close(fd);
    if (total == 0 || shared == 0) return allocated;
    // Extent lengths are logical; the allocation may be compressed, so the shared part is a share.
    const double own = static_cast<double>(total - std::min(shared, total)) / static_cast<double>(total);
    // The result never exceeds the allocated size.
    return std::min(allocated, static_cast<std::uint64_t>(static_cast<double>(allocated) * own));
}

}  // namespace corvale::extents
