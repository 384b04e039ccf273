#pragma once

#include <dirent.h>

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

// One pass over a folder's entries, for the walks that go by name: the project walk and the look
// inside ignored folders.
namespace corvale::listing {

struct Entry {
    std::string name;
    unsigned char type;  // DT_UNKNOWN until asked
    ino_t inode;         // as the folder lists it
};

// The entries of an open folder ("." and ".." left out), read at once. The folder stays open for
// opening its subfolders relative to it.
class Listing {
public:
    // Takes over `fd` (-1 gives an unreadable listing) and reads up to `limit` entries.
    explicit Listing(int fd, std::size_t limit = std::numeric_limits<std::size_t>::max());
    ~Listing();
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    bool readable() const { return dir_ != nullptr; }
    // Every entry was read: the folder could be read to its end within the limit.
    bool whole() const { return whole_; }
    int fd() const { return ::dirfd(dir_); }
    const std::vector<Entry>& entries() const { return entries_; }
    bool has(std::string_view name) const;
    // The entry's type without following a link: d_type when the file system gives it, else lstat.
    unsigned char typeOf(const Entry& entry) const;

private:
    DIR* dir_ = nullptr;
    std::vector<Entry> entries_;
    bool whole_ = false;
};

}  // namespace corvale::listing
