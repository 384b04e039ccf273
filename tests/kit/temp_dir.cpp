/*
 * Creates unique temporary folders and removes them through open folder descriptors instead of
 * long paths. The constructor makes and canonicalises the folder, and file(), folder() and link()
 * create items below it. The destructor's removeTree repeatedly lets emptyBut delete the current
 * folder's non-folders, then descends into one remaining subfolder, climbing back through ".." to
 * remove each emptied folder. setTimes and allocate are free helpers that shape test files.
 */
#include "kit/temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace testkit {
namespace fs = std::filesystem;
namespace {

// O_NOFOLLOW makes a link in place of a folder fail to open rather than lead out of the tree.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;

// Empties the open folder `fd` of everything but folders; the name of its first folder, if any.
// Folders are opened up first: tests make some unreadable on purpose.
std::optional<std::string> emptyBut(int fd) {
    // The descriptor is duplicated because closedir closes the one it was given, and the caller
    // goes on using fd.
    DIR* dir = ::fdopendir(::dup(fd));
    if (!dir) return std::nullopt;
    std::optional<std::string> folder;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct statx info {};
        if (::statx(fd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &info) != 0) continue;
        if (!S_ISDIR(info.stx_mode)) {
            ::unlinkat(fd, name.c_str(), 0);
        } else if (!folder && !(info.stx_attributes &
                                STATX_ATTR_MOUNT_ROOT)) {  // never into a mount left behind
            ::fchmodat(fd, name.c_str(), 0700, 0);
            // Only the first folder is reported; opening it to 0700 lets the next pass read and
            // empty it.
            folder = name;
        }
    }
    ::closedir(dir);
    // Failure to list the folder also gives nullopt, which removeTree treats as a folder with
    // nothing left below.
    return folder;
}

// Removes the folder and everything in it through descriptors, one level at a time, so that trees
// deeper than any path can name go too.
void removeTree(const fs::path& root) {
    ::chmod(root.c_str(), 0700);
    int fd = ::open(root.c_str(), folderFlags);
    if (fd < 0) return;
    std::vector<std::string> below;  // the folders from the root down to `fd`
    // For root/a/b: empty root and enter a, empty a and enter b, find b empty, go up to a and
    // remove b, find a empty, go up to root and remove a, stop with below empty, then rmdir root.
    for (;;) {
        if (const auto folder = emptyBut(fd)) {
            const int child = ::openat(fd, folder->c_str(), folderFlags);
            if (child < 0) break;
            ::close(fd);
            fd = child;
            below.push_back(*folder);
            continue;
        }
        if (below.empty()) break;
        const int parent = ::openat(fd, "..", folderFlags);
        ::close(fd);
        if (parent < 0) return;
        fd = parent;
        // Stopping is needed here, since a folder that cannot be removed would be chosen again and
        // loop forever.
        if (::unlinkat(fd, below.back().c_str(), AT_REMOVEDIR) != 0) break;
        below.pop_back();
    }
    ::close(fd);
    ::rmdir(root.c_str());
}

}  // namespace

TempDir::TempDir(std::string_view prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp fills in the six X's inside the string itself; canonical then gives a path with no
    // symbolic links in it.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = fs::canonical(pattern);
}

TempDir::~TempDir() {
    removeTree(path_);
}

fs::path TempDir::file(const fs::path& relative, std::string_view content) const {
    const fs::path p = path_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    // Writing by size keeps content that holds NUL bytes whole.
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return p;
}

fs::path TempDir::folder(const fs::path& relative) const {
    const fs::path p = path_ / relative;
    fs::create_directories(p);
    return p;
}

fs::path TempDir::link(const fs::path& relative, const fs::path& target) const {
    const fs::path p = path_ / relative;
    fs::create_directories(p.parent_path());
    fs::create_symlink(target, p);
    return p;
}

bool setTimes(const fs::path& path, double modified, std::optional<double> accessed) {
    const auto toTimespec = [](double date) {
        const auto seconds = static_cast<time_t>(date);
        return timespec{seconds, static_cast<long>((date - static_cast<double>(seconds)) * 1e9)};
    };
    // utimensat takes the access time first and the modification time second.
    const timespec times[2] = {toTimespec(accessed.value_or(modified)), toTimespec(modified)};
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool allocate(const fs::path& file, std::int64_t bytes) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // posix_fallocate reports failure by its return value, and it also extends the file to the
    // requested size.
    const bool allocated = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes)) == 0;
    // close is checked too, and the file is closed even when allocation failed.
    return ::close(fd) == 0 && allocated;
}

fs::path fixtures() {
    return BRINDLECAP_FIXTURES;
}

}  // namespace testkit
