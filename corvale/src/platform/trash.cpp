#include "platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

#include "corvale/path_guard.h"
#include "corvale/paths.h"
#include "corvale/utf8.h"
#include "foundation/percent_path.h"
#include "platform/descriptor.h"
#include "platform/no_links.h"

namespace corvale::platform {
namespace fs = std::filesystem;
namespace {

struct TrashFolder {
    Fd folder;
    fs::path path;
    fs::path topdir;  // empty for the home trash, whose Path= lines are absolute
};

std::string uidText() { return std::to_string(::getuid()); }

// The folder `name` inside `parent`, created (0700) when missing, opened without following a link.
// When creating it fails, `made` gets the system's reason (unless it holds an earlier one).
Fd folderIn(int parent, const std::string& name, bool create, int* made = nullptr) {
    if (create && ::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
        if (made && *made == 0) *made = errno;
        return Fd();
    }
    Fd fd(::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (fd && (::fstat(fd.get(), &info) != 0 || !S_ISDIR(info.st_mode))) return Fd();
    return fd;
}

// A trash folder this user owns, on the item's device.
bool usable(const Fd& fd, dev_t device) {
    struct stat info {};
    return fd && ::fstat(fd.get(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           info.st_dev == device;
}

// Creates the missing folders of `path` with mode 0700, as the data home asks; the system's reason
// when one could not be made, else 0.
int makeFolders(const fs::path& path) {
    fs::path current;
    int made = 0;
    for (const auto& part : path) {
        current /= part;
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST && made == 0) made = errno;
    }
    return made;
}

// The device of the nearest folder at or above `path` that exists.
std::optional<dev_t> deviceAbove(fs::path path) {
    while (true) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) return info.st_dev;
        if (!path.has_relative_path()) return std::nullopt;
        path = path.parent_path();
    }
}

// The trash of the data home's device, which is the only trash for items on that device.
std::optional<TrashFolder> homeTrash(const fs::path& dataHome, const Fd& data, dev_t device,
                                     int* made) {
    Fd trash = folderIn(data.get(), "Trash", true, made);
    if (!usable(trash, device)) return std::nullopt;
    return TrashFolder{std::move(trash), realPath(dataHome) / "Trash", {}};
}

// Creates the user's folder in it when `create`; otherwise only finds one that is there. Nothing is
// made in a folder that is not on the device.
std::optional<TrashFolder> openTopdirTrash(const fs::path& topdir, dev_t device, bool create, int* made = nullptr) {
    const Fd top(openFolderNoLinks(topdir));
    struct stat topInfo {};
    if (!top || ::fstat(top.get(), &topInfo) != 0 || topInfo.st_dev != device) return std::nullopt;
    struct stat shared {};
    if (::fstatat(top.get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX)) {
        const Fd sharedFolder = folderIn(top.get(), ".Trash", false);
        if (sharedFolder) {
            Fd mine = folderIn(sharedFolder.get(), uidText(), create, made);
            if (usable(mine, device)) return TrashFolder{std::move(mine), topdir / ".Trash" / uidText(), topdir};
        }
    }
    Fd mine = folderIn(top.get(), ".Trash-" + uidText(), create, made);
    if (usable(mine, device)) return TrashFolder{std::move(mine), topdir / (".Trash-" + uidText()), topdir};
    return std::nullopt;
}

// The highest folder above the item that is still on its device: the top of its file system. None
// when the item's own folder is on another device: the item is itself the top of its disk.
std::optional<fs::path> topdirOf(const fs::path& path, dev_t device) {
    fs::path top = path.parent_path();
    struct stat folder {};
    if (::stat(top.c_str(), &folder) != 0 || folder.st_dev != device) return std::nullopt;
    while (top != top.root_path()) {
        struct stat info {};
        const fs::path up = top.parent_path();
        if (::stat(up.c_str(), &info) != 0 || info.st_dev != device) break;
        top = up;
    }
    return top;
}

std::string localDeletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// "name", then "name.2", "name.3" ... with an extension kept last ("a.2.txt"), shortened where
// needed so that the name with ".trashinfo" still fits a file name.
std::string trashName(const std::string& name, int n) {
    constexpr std::size_t longest = NAME_MAX - std::string_view(".trashinfo").size();
    const std::string counter = n == 1 ? "" : "." + std::to_string(n);
    const auto dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot != 0;
    std::string stem = hasExtension ? name.substr(0, dot) : name;
    std::string extension = hasExtension ? name.substr(dot) : "";
    if (stem.size() + counter.size() + extension.size() <= longest) return stem + counter + extension;
    if (extension.size() + counter.size() >= longest / 2) {  // no extension worth keeping
        stem = name;
        extension.clear();
    }
    const std::size_t room = longest - counter.size() - extension.size();
    std::string_view cut = utf8Prefix(stem, room);
    if (cut.empty()) cut = std::string_view(stem).substr(0, room);  // not text: cut the bytes
    return std::string(cut) + counter + extension;
}

// Whether the item `name` in `folder` is the very object held.
bool isHeld(int folder, const std::string& name, const HeldItem& item) {
    struct stat info {};
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(info.st_mode) &&
           info.st_dev == item.device() && info.st_ino == item.inode();
}

// Whether `fd` is the very folder `folder`, by device and inode.
bool sameFolder(const Fd& fd, const struct stat& folder) {
    struct stat info {};
    return fd && ::fstat(fd.get(), &info) == 0 && info.st_dev == folder.st_dev && info.st_ino == folder.st_ino;
}

// Renames without replacing anything. Where the disk refuses the flag (ntfs-3g and bindfs answer
// EINVAL), a plain rename once nothing is found at the target: the .trashinfo made exclusively
// already reserves the name against every program that follows the Trash's rules.
int renameNoReplace(RenameAt rename, int fromFolder, const std::string& from, int toFolder, const std::string& to) {
    if (rename(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return -1;
    struct stat there {};
    if (::fstatat(toFolder, to.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT) return -1;
    return rename(fromFolder, from.c_str(), toFolder, to.c_str(), 0);
}

bool writeAll(int fd, const std::string& text) {
    std::string_view rest(text);
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

fs::path moveToTrash(const HeldItem& item, const fs::path& dataHome, RenameAt rename) {
    const std::string& name = item.name();
    int made = makeFolders(dataHome);
    const Fd data(::open(dataHome.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));  // the user's own setting
    struct stat dataInfo {};
    // Items on the data home's disk go to the home trash alone, also when it cannot be made.
    const bool homeDevice =
        data ? ::fstat(data.get(), &dataInfo) == 0 && dataInfo.st_dev == item.device()
             : deviceAbove(dataHome) == item.device();
    std::optional<TrashFolder> trash;
    if (!homeDevice) {
        made = 0;  // the data home's folders don't matter here
        if (const auto topdir = topdirOf(item.path(), item.device()))
            trash = openTopdirTrash(*topdir, item.device(), true, &made);
    } else if (data) {
        trash = homeTrash(dataHome, data, item.device(), &made);
    }
    const Fd files = trash ? folderIn(trash->folder.get(), "files", true, &made) : Fd();
    const Fd info = trash ? folderIn(trash->folder.get(), "info", true, &made) : Fd();
    if (!usable(files, item.device()) || !usable(info, item.device())) {
        // A trash could not be made (a read-only home, a full disk): the system's reason says why.
        if (made) failWith(name, "moved to the Trash", made);
        throw Refusal("There's no Trash on the disk that holds " + name + ".");
    }

    const std::string original =
        trash->topdir.empty() ? item.path().string() : item.path().lexically_relative(trash->topdir).string();
    const std::string content =
        "[Trash Info]\nPath=" + percentEncodePath(original) + "\nDeletionDate=" + localDeletionDate() + "\n";
    for (int n = 1; n < 100000; ++n) {
        const std::string trashed = trashName(name, n);
        const std::string infoName = trashed + ".trashinfo";
        // The exclusive .trashinfo reserves the name against every other program using the trash.
        const int fd = ::openat(info.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) failWith(name, "moved to the Trash", errno);
        const bool written = writeAll(fd, content);
        const int writeError = errno;
        ::close(fd);
        const auto release = [&] { ::unlinkat(info.get(), infoName.c_str(), 0); };
        if (!written) {
            release();
            failWith(name, "moved to the Trash", writeError);
        }
        try {
            item.confirm();
        } catch (...) {
            release();
            throw;
        }
        if (renameNoReplace(rename, item.folder(), name, files.get(), trashed) == 0) {
            if (isHeld(files.get(), trashed, item)) return trash->path / "files" / trashed;
            // Swapped in the instant between the check and the move: put it back untouched. Where
            // that fails, its .trashinfo stays, so it can be put back from the Trash.
            if (renameNoReplace(rename, files.get(), trashed, item.folder(), name) == 0) release();
            throw changedWhileChecking(name);
        }
        const int error = errno;
        release();
        if (error == EEXIST) continue;  // a stray item without its .trashinfo
        if (error == EXDEV) throw Refusal("There's no Trash on the disk that holds " + name + ".");
        failWith(name, "moved to the Trash", error);
    }
    failWith(name, "moved to the Trash", EEXIST);
}

bool liesInTrashFiles(const fs::path& path) {
    for (const auto& part : path.relative_path()) {
        if (part.empty() || part == "." || part == "..") return false;
    }
    const fs::path files = path.parent_path();
    if (!path.is_absolute() || !path.has_filename() || files.filename() != "files") return false;
    const fs::path trash = files.parent_path();
    const std::string name = trash.filename().string();
    return name == "Trash" || name == ".Trash-" + uidText() ||
           (name == uidText() && trash.parent_path().filename() == ".Trash");
}

bool inTrashFiles(const fs::path& path, const fs::path& dataHome) {
    if (!liesInTrashFiles(path)) return false;
    try {
        return heldInTrashFiles(HeldItem::hold(HeldItem::resolveFolders(path)), dataHome);
    } catch (const std::exception&) {
        return false;  // gone, or a link on the way
    }
}

bool heldInTrashFiles(const HeldItem& item, const fs::path& dataHome) {
    struct stat folder {};
    if (::fstat(item.folder(), &folder) != 0) return false;
    const Fd data(::open(dataHome.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));  // the user's own setting
    const Fd home = data ? folderIn(data.get(), "Trash", false) : Fd();
    if (home && sameFolder(folderIn(home.get(), "files", false), folder)) return true;
    const auto topdir = topdirOf(item.path(), item.device());
    const auto disk = topdir ? openTopdirTrash(*topdir, item.device(), false) : std::nullopt;
    return disk && sameFolder(folderIn(disk->folder.get(), "files", false), folder);
}

std::optional<fs::path> topdirTrash(const fs::path& topdir, dev_t device) {
    auto trash = openTopdirTrash(topdir, device, true);
    if (!trash) return std::nullopt;
    return trash->path;
}

}  // namespace corvale::platform
