/*
 * Reads the free space of a held item's file system, but only for btrfs, and only after flushing
 * it, so that space freed by a removal shows up.
 */
#include "cleaning/settled_space.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/descriptor.h"

namespace corvale::detail {

std::optional<std::int64_t> compressingDiskFree(const HeldItem& item) {
    struct statfs kind {};
    if (::fstatfs(item.folder(), &kind) != 0 ||
        kind.f_type != static_cast<decltype(kind.f_type)>(BTRFS_SUPER_MAGIC))
        return std::nullopt;
    // Reopening the held folder gives one descriptor for the sync and the count, both on the file
    // system the type check saw.
    const platform::Fd folder(::openat(item.folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct statvfs space {};
    if (!folder || ::syncfs(folder.get()) != 0 || ::fstatvfs(folder.get(), &space) != 0)
        return std::nullopt;
    return static_cast<std::int64_t>(space.f_bavail) * static_cast<std::int64_t>(space.f_frsize);
}

}  // namespace corvale::detail
