/*
 * Pins a file system item by an open descriptor of its folder plus the item's device and inode, so
 * later steps can detect a swap. hold opens the parent without following links, reads the entry
 * without following it, and refuses links. confirm reopens the path and checks that both the
 * folder and the entry still match. Moves hand the descriptor over and leave -1 behind, so one
 * object closes it.
 */
#include "corvale/held_item.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "corvale/paths.h"
#include "platform/descriptor.h"
#include "platform/no_links.h"

namespace corvale {
namespace fs = std::filesystem;

Refusal changedWhileChecking(const std::string& name) {
    return Refusal(name + " changed while Brindlecap was checking it.");
}

namespace {

// Why the folder holding `name` could not be opened: a link or a missing folder on the way means
// it changed; anything else (too many open files, no permission) is said as it is.
Refusal folderNotOpened(const std::string& name, int error) {
    if (error == ENOENT || error == ENOTDIR || error == ELOOP || error == EINVAL)
        return changedWhileChecking(name);
    // The system's text is lowercased to sit inside the sentence.
    return Refusal("Brindlecap couldn't open the folder that holds " + name + ": " + platform::inSentence(std::strerror(error)) + ".");
}

}  // namespace

fs::path HeldItem::resolveFolders(const fs::path& path) {
    if (!path.is_absolute()) throw Refusal("Ongeldig pad.");
    // Dropping "." and empty parts rebuilds the path: "/tmp/./x" becomes "/tmp/x". Only "/tmp"
    // then goes through realPath, so the last part is kept as given, even if it is a link.
    fs::path clean = "/";
    for (const auto& part : path.relative_path()) {
        if (part == "..") throw Refusal("Ongeldig pad.");
        if (!part.empty() && part != ".") clean /= part;
    }
    // "/" and paths made only of "." parts have no file name and are refused.
    if (!clean.has_filename()) throw Refusal("Ongeldig pad.");
    return realPath(clean.parent_path()) / clean.filename();
}

HeldItem HeldItem::hold(const fs::path& path) {
    const std::string name = path.filename().string();
    // A trailing slash leaves an empty file name, which is refused here.
    if (!path.is_absolute() || name.empty()) throw Refusal("Ongeldig pad.");
    for (const auto& part : path) {
        if (part == "." || part == "..") throw Refusal("Ongeldig pad.");
    }

    HeldItem item;
    item.folder_ = platform::openFolderNoLinks(path.parent_path());
    // If any later step throws, item's destructor closes the folder descriptor.
    if (item.folder_ < 0) throw folderNotOpened(name, errno);
    struct stat info {};
    // The entry is looked up relative to the held folder, not by path, and a link is seen as
    // itself rather than followed.
    if (::fstatat(item.folder_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        throw Refusal(name + " no longer exists.");
    }
    if (S_ISLNK(info.st_mode)) throw Refusal(name + " is a link.");
    item.name_ = name;
    item.path_ = path;
    item.device_ = info.st_dev;
    item.inode_ = info.st_ino;
    item.isFolder_ = S_ISDIR(info.st_mode);
    return item;
}

HeldItem HeldItem::hold(const Identity& identity) {
    HeldItem item = hold(identity.path);
    // The path now naming another device or inode means the item was replaced after the identity
    // was taken.
    if (item.device_ != identity.device || item.inode_ != identity.inode) throw changedWhileChecking(item.name_);
    return item;
}

HeldItem::HeldItem(HeldItem&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      device_(other.device_),
      inode_(other.inode_),
      isFolder_(other.isFolder_) {}

HeldItem& HeldItem::operator=(HeldItem&& other) noexcept {
    if (this != &other) {
        // The object's own descriptor is closed first; taking other's leaves it at -1, so other's
        // destructor closes nothing.
        if (folder_ >= 0) ::close(folder_);
        folder_ = std::exchange(other.folder_, -1);
        name_ = std::move(other.name_);
        path_ = std::move(other.path_);
        device_ = other.device_;
        inode_ = other.inode_;
        isFolder_ = other.isFolder_;
    }
    return *this;
}

HeldItem::~HeldItem() {
    if (folder_ >= 0) ::close(folder_);
}

void HeldItem::confirm() const {
    // The held folder must still be the one its path leads to without links, and hold this item.
    struct stat held {}, reached {}, info {};
    const int again = platform::openFolderNoLinks(path_.parent_path());
    if (again < 0) throw folderNotOpened(name_, errno);
    const bool samePlace = ::fstat(again, &reached) == 0 && ::fstat(folder_, &held) == 0 &&
                           reached.st_dev == held.st_dev && reached.st_ino == held.st_ino;
    ::close(again);
    // Matching device and inode of both folder descriptors catches a folder renamed or replaced
    // after hold. The entry must also still be the same non-link item.
    if (!samePlace || ::fstatat(folder_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(info.st_mode) ||
        info.st_dev != device_ || info.st_ino != inode_) {
        throw changedWhileChecking(name_);
    }
}

}  // namespace corvale
