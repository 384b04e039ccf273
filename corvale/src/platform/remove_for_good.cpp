#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "corvale/path_guard.h"
#include "platform/descriptor.h"
#include "platform/mounts.h"
#include "platform/trash.h"

namespace corvale::platform {
namespace fs = std::filesystem;

namespace {

Refusal holdsAMount(const std::string& name) { return Refusal(name + " holds another mounted disk, so it stays."); }

// Removes `entry` from the folder `fd`; on a permission error the folder is made writable for its
// owner once (read-only folders are common in package caches) and the removal tried again. Returns
// 0, or the system's reason.
int unlinkEntry(int fd, const char* entry, int flags) {
    if (::unlinkat(fd, entry, flags) == 0) return 0;
    int error = errno;
    struct stat info {};
    if ((error == EACCES || error == EPERM) && ::fstat(fd, &info) == 0 && info.st_uid == ::getuid() &&
        (info.st_mode & S_IWUSR) == 0 && ::fchmod(fd, (info.st_mode & 07777) | S_IRWXU) == 0) {
        if (::unlinkat(fd, entry, flags) == 0) return 0;
        error = errno;
    }
    return error;
}

// "WHAT couldn't be deleted (the system's reason).", thrown as PartlyRemoved once something went.
[[noreturn]] void stopDeleting(const std::string& what, int error, bool partly) {
    if (partly) throw PartlyRemoved(couldNotBe(what, "deleted", error));
    failWith(what, "deleted", error);
}

// The names in the open folder, "." and ".." left out; none, with errno set, when it can't be read.
std::optional<std::vector<std::string>> entriesOf(int fd) {
    const int copy = ::dup(fd);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        const int error = errno;
        if (copy >= 0) ::close(copy);
        errno = error;
        return std::nullopt;
    }
    std::vector<std::string> entries;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view entryName(entry->d_name);
        if (entryName != "." && entryName != "..") entries.emplace_back(entryName);
    }
    ::closedir(dir);
    return entries;
}

// Walks the folder tree under an open folder depth first, on an explicit stack: no recursion, and
// one folder open at a time, so neither the stack nor the descriptor limit bounds the depth. A
// folder's names are read whole before going in; the way back up is ".." checked against the
// identity noted on the way down. A folder on another device, or the root of a mount, is refused
// before anything is done in it. A failure names the place inside the item that stopped it.
class TreeWalk {
public:
    TreeWalk(std::string name, dev_t device, bool removing) : name_(std::move(name)), device_(device), removing_(removing) {}

    void run(Fd root) {
        struct statx info {};
        if (::statx(root.get(), "", AT_EMPTY_PATH, STATX_INO, &info) != 0) fail(name_, errno);
        if (isMountRoot(info)) throw holdsAMount(name_);
        auto entries = entriesOf(root.get());
        if (!entries) fail(name_, errno);
        current_ = std::move(root);
        stack_.push_back({"", device_, static_cast<ino_t>(info.stx_ino), std::move(*entries), 0});
        while (!stack_.empty()) {
            Frame& top = stack_.back();
            if (top.next < top.entries.size()) {
                visit(std::string(top.entries[top.next++]));  // a copy: going in grows the stack
            } else {
                leave();
            }
        }
    }

    // Whether anything was removed.
    bool removedSome() const { return removed_; }

private:
    struct Frame {
        std::string name;  // in its parent
        dev_t device;
        ino_t inode;
        std::vector<std::string> entries;
        std::size_t next;
    };

    // The folder the walk is in, as a path inside the item ("docker/out"); the item's name at its top.
    std::string here() const {
        std::string path;
        for (std::size_t i = 1; i < stack_.size(); ++i) path += (i > 1 ? "/" : "") + stack_[i].name;
        return path.empty() ? name_ : path;
    }
    // An entry of that folder, as a path inside the item.
    std::string inside(const std::string& entry) const { return stack_.size() > 1 ? here() + "/" + entry : entry; }

    [[noreturn]] void fail(const std::string& what, int error) const { stopDeleting(what, error, removed_); }

    void remove(const std::string& entry, int flags) {
        const int error = unlinkEntry(current_.get(), entry.c_str(), flags);
        if (error == 0) {
            removed_ = true;
            return;
        }
        // A folder that won't let its entries go is what stops the removal; else the entry itself.
        fail(error == EACCES ? here() : inside(entry), error);
    }

    void visit(const std::string& entry) {
        struct statx info {};
        if (::statx(current_.get(), entry.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO, &info) != 0) {
            fail(inside(entry), errno);
        }
        const dev_t device = ::makedev(info.stx_dev_major, info.stx_dev_minor);
        if (isMountRoot(info) || device != device_) throw holdsAMount(name_);
        if (!S_ISDIR(info.stx_mode)) {
            if (removing_) remove(entry, 0);
            return;
        }
        Fd child = open(entry);
        if (!child) return;  // unreadable while only looking: the mount table spoke for it
        struct stat opened {};
        if (::fstat(child.get(), &opened) != 0 || opened.st_dev != device || opened.st_ino != info.stx_ino) {
            throw changedWhileChecking(name_);
        }
        auto entries = entriesOf(child.get());
        if (!entries) fail(inside(entry), errno);
        current_ = std::move(child);
        stack_.push_back({entry, device, static_cast<ino_t>(info.stx_ino), std::move(*entries), 0});
    }

    // Opens a folder entry; while removing, a folder its owner can't read or search is opened up.
    Fd open(const std::string& entry) const {
        constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        Fd child(::openat(current_.get(), entry.c_str(), flags));
        if (child || errno != EACCES) {
            if (!child) fail(inside(entry), errno);
            return child;
        }
        if (!removing_) return Fd();
        struct stat own {};
        if (::fstatat(current_.get(), entry.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(own.st_mode) &&
            own.st_uid == ::getuid() && ::fchmodat(current_.get(), entry.c_str(), (own.st_mode & 07777) | S_IRWXU, 0) == 0) {
            child = Fd(::openat(current_.get(), entry.c_str(), flags));
        }
        if (!child) fail(inside(entry), errno);
        return child;
    }

    void leave() {
        const std::string done = stack_.back().name;
        stack_.pop_back();
        if (stack_.empty()) return;
        Fd parent(::openat(current_.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat info {};
        if (!parent || ::fstat(parent.get(), &info) != 0 || info.st_dev != stack_.back().device ||
            info.st_ino != stack_.back().inode) {
            throw changedWhileChecking(name_);
        }
        current_ = std::move(parent);
        if (removing_) remove(done, AT_REMOVEDIR);
    }

    std::string name_;
    dev_t device_;
    bool removing_;
    bool removed_ = false;
    Fd current_;
    std::vector<Frame> stack_;
};

// Opens the held folder itself for reading, refusing anything but the very folder held.
Fd openHeldFolder(const HeldItem& item) {
    Fd folder(::openat(item.folder(), item.name().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) failWith(item.name(), "deleted", errno);
    struct stat info {};
    if (::fstat(folder.get(), &info) != 0 || info.st_dev != item.device() || info.st_ino != item.inode()) {
        throw changedWhileChecking(item.name());
    }
    return folder;
}

}  // namespace

void removeForGood(const HeldItem& item) {
    const std::string& name = item.name();
    item.confirm();
    bool partly = false;
    if (item.isFolder()) {
        // Every mount is looked for before anything goes: the mount table also names bind mounts
        // on the folder's own device, and the walk sees every change of device.
        if (!mountsAtOrBelow(item.path()).empty()) throw holdsAMount(name);
        TreeWalk(name, item.device(), false).run(openHeldFolder(item));
        TreeWalk removal(name, item.device(), true);
        removal.run(openHeldFolder(item));
        partly = removal.removedSome();
    }
    if (const int error = unlinkEntry(item.folder(), name.c_str(), item.isFolder() ? AT_REMOVEDIR : 0))
        stopDeleting(name, error, partly);
    if (liesInTrashFiles(item.path())) {
        // The item goes first, then its .trashinfo: a leftover .trashinfo without its item is harmless.
        const Fd info(::openat(item.folder(), "../info", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (info) ::unlinkat(info.get(), (name + ".trashinfo").c_str(), 0);
    }
}

}  // namespace corvale::platform
