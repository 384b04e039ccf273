/*
 * Reads a folder's entries once from an open descriptor and answers type questions relative to
 * that same descriptor.
 */
#include "scanners/folder_listing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace corvale::listing {

// On success the DIR owns fd and closes it; if fdopendir fails, fd is closed here and the listing
// stays unreadable. errno is reset before each readdir so that a null entry can tell the folder's
// end from an error.
Listing::Listing(int fd, std::size_t limit) {
    if (fd < 0) return;
    dir_ = ::fdopendir(fd);
    if (!dir_) {
        ::close(fd);
        return;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir_);
        if (!entry) {
            whole_ = errno == 0;
            return;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        // With limit 2 and entries a, b and c, reading c returns early and whole stays false; with
        // only a and b, the next read reaches the end and whole is true.
        if (entries_.size() == limit) return;
        entries_.push_back({std::string(name), entry->d_type, entry->d_ino});
    }
}

Listing::~Listing() {
    if (dir_) ::closedir(dir_);
}

bool Listing::has(std::string_view name) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
}

// Follows no link. Anything that is neither a folder nor a link, such as a socket, is reported as
// DT_REG, and a failed fstatat as DT_UNKNOWN.
unsigned char Listing::typeOf(const Entry& entry) const {
    if (entry.type != DT_UNKNOWN) return entry.type;
    struct stat info {};
    if (::fstatat(fd(), entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    if (S_ISDIR(info.st_mode)) return DT_DIR;
    return S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
}

}  // namespace corvale::listing
