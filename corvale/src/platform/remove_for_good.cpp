#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "corvale/path_guard.h"
#include "platform/descriptor.h"
#include "platform/trash.h"

namespace corvale::platform {
namespace fs = std::filesystem;

namespace {

constexpr int maxDepth = 256;

// Removes everything inside the open folder `fd`; `name` is the item the user sees.
void emptyFolder(int fd, dev_t device, const std::string& name, int depth);

// Removes `entry` from the folder `fd`; on a permission error the folder is made writable for its
// owner once (read-only folders are common in package caches) and the removal tried again.
void unlinkEntry(int fd, const char* entry, int flags, const std::string& name) {
    if (::unlinkat(fd, entry, flags) == 0) return;
    int error = errno;
    struct stat info {};
    if ((error == EACCES || error == EPERM) && ::fstat(fd, &info) == 0 && info.st_uid == ::getuid() &&
        (info.st_mode & S_IWUSR) == 0 && ::fchmod(fd, (info.st_mode & 07777) | S_IRWXU) == 0) {
        if (::unlinkat(fd, entry, flags) == 0) return;
        error = errno;
    }
    failWith(name, "deleted", error);
}

void removeFolderEntry(int fd, const char* entry, dev_t device, const std::string& name, int depth) {
    struct statx info {};
    if (::statx(fd, entry, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO, &info) != 0) failWith(name, "deleted", errno);
    if (!S_ISDIR(info.stx_mode)) return unlinkEntry(fd, entry, 0, name);
    const bool mountRoot = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                           (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    if (mountRoot || ::makedev(info.stx_dev_major, info.stx_dev_minor) != device) {
        throw Refusal(name + " holds another mounted disk, so it stays.");
    }
    if (depth >= maxDepth) failWith(name, "deleted", ELOOP);
    Fd child(::openat(fd, entry, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!child && errno == EACCES) {
        // A folder without read or search permission for its owner: open it up, then go in.
        struct stat own {};
        if (::fstatat(fd, entry, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(own.st_mode) &&
            own.st_uid == ::getuid() && ::fchmodat(fd, entry, (own.st_mode & 07777) | S_IRWXU, 0) == 0) {
            child = Fd(::openat(fd, entry, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
    }
    if (!child) failWith(name, "deleted", errno);
    emptyFolder(child.get(), device, name, depth + 1);
    unlinkEntry(fd, entry, AT_REMOVEDIR, name);
}

void emptyFolder(int fd, dev_t device, const std::string& name, int depth) {
    std::vector<std::string> entries;
    {
        const int copy = ::dup(fd);
        DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
        if (!dir) {
            const int error = errno;
            if (copy >= 0) ::close(copy);
            failWith(name, "deleted", error);
        }
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view entryName(entry->d_name);
            if (entryName != "." && entryName != "..") entries.emplace_back(entryName);
        }
        ::closedir(dir);
    }
    for (const auto& entry : entries) removeFolderEntry(fd, entry.c_str(), device, name, depth);
}

}  // namespace

void removeForGood(const HeldItem& item) {
    const std::string& name = item.name();
    item.confirm();
    if (item.isFolder()) {
        const Fd folder(::openat(item.folder(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!folder) failWith(name, "deleted", errno);
        if (::fstat(folder.get(), &info) != 0 || info.st_dev != item.device() || info.st_ino != item.inode()) {
            throw Refusal(name + " changed while Brindlecap was checking it.");
        }
        emptyFolder(folder.get(), item.device(), name, 0);
    }
    unlinkEntry(item.folder(), name.c_str(), item.isFolder() ? AT_REMOVEDIR : 0, name);
    if (liesInTrashFiles(item.path())) {
        // The item goes first, then its .trashinfo: a leftover .trashinfo without its item is harmless.
        const Fd info(::openat(item.folder(), "../info", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (info) ::unlinkat(info.get(), (name + ".trashinfo").c_str(), 0);
    }
}

}  // namespace corvale::platform
