#include "usage/log_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvale/concurrent_map.h"

namespace corvale::usage {
namespace {

bool isLogName(std::string_view name) { return name.size() > 6 && name.ends_with(".jsonl"); }

// Deeper folders are passed over: each level holds one open folder while the walk is inside it.
constexpr int deepest = 128;
// Folders are read one after another, breadth-first, until this many entries were read and this many
// subtrees wait, which are then walked four at a time: a small tree is read before threads would
// have started.
constexpr std::size_t serialEntries = 4096;
constexpr std::size_t subtrees = 8;

Date modified(const struct stat& info) {
    return static_cast<Date>(info.st_mtim.tv_sec) + static_cast<Date>(info.st_mtim.tv_nsec) / 1e9;
}

// A real folder, whatever path leads to it.
using FolderId = std::pair<dev_t, ino_t>;

// What a walk found: the logs, the folders below the ones it read, and the links in them to look at
// afterwards (their paths and depths).
struct Walked {
    std::size_t entries = 0;  // read in the folders
    LogList files;
    std::vector<FolderId> folders;
    std::vector<std::pair<std::string, int>> links;

    void append(Walked&& other) {
        entries += other.entries;
        files.append(other.files);
        folders.insert(folders.end(), other.folders.begin(), other.folders.end());
        links.insert(links.end(), std::make_move_iterator(other.links.begin()),
                     std::make_move_iterator(other.links.end()));
        other = Walked();
    }
};

// Reads the open folder `dir` on device `device` at `depth`: adds its logs, its subfolders and its
// links to `found` and returns its subfolders' names. (A folder's own number names the folder a
// file system mounted on it covers; nothing reads a log folder twice through it but a link to it.)
std::vector<std::string> readFolder(DIR* dir, const std::string& path, int depth, dev_t device, Walked& found) {
    std::vector<std::string> folders;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        ++found.entries;
        const bool log = isLogName(name);
        if (entry->d_type == DT_DIR) {
            folders.emplace_back(name);
            found.folders.emplace_back(device, entry->d_ino);
            continue;
        }
        if (entry->d_type == DT_LNK) {
            found.links.emplace_back(path + "/" + std::string(name), depth + 1);
            continue;
        }
        if (entry->d_type != DT_UNKNOWN && !(entry->d_type == DT_REG && log)) continue;
        struct stat info{};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            folders.emplace_back(name);
            found.folders.emplace_back(info.st_dev, info.st_ino);
        } else if (S_ISLNK(info.st_mode)) {
            found.links.emplace_back(path + "/" + std::string(name), depth + 1);
        } else if (S_ISREG(info.st_mode) && log) {
            found.files.add(path, name, info.st_size, modified(info));
        }
    }
    return folders;
}

DIR* openFolder(const std::string& path, bool followLink) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) ::close(fd);
    return dir;
}

// Adds the logs below the open folder `dir` (closed here) on `device` whose path is `path`, depth
// first. With `seen`, a folder in it is passed over, and every folder read is added to it.
void walk(DIR* dir, const std::string& path, int depth, dev_t device, Walked& found,
          std::set<FolderId>* seen = nullptr) {
    const auto folders = readFolder(dir, path, depth, device, found);
    if (depth < deepest) {
        for (const auto& name : folders) {
            const int fd = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat info{};
            if (seen != nullptr && (::fstat(fd, &info) != 0 || !seen->emplace(info.st_dev, info.st_ino).second)) {
                ::close(fd);
                continue;
            }
            if (DIR* child = ::fdopendir(fd)) {
                walk(child, path + "/" + name, depth + 1, seen != nullptr ? info.st_dev : device, found, seen);
            } else {
                ::close(fd);
            }
        }
    }
    ::closedir(dir);
}

// Walks the folders that the links found lead to, in the order found (and the links found in
// them, after), each real folder once: none that the walk of `root` read already.
void followLinks(FolderId root, Walked& found) {
    std::set<FolderId> seen(found.folders.begin(), found.folders.end());
    seen.insert(root);
    for (std::size_t i = 0; i < found.links.size(); ++i) {
        const auto [path, depth] = found.links[i];
        if (depth > deepest) continue;
        DIR* dir = openFolder(path, true);
        if (dir == nullptr) continue;
        struct stat info{};
        if (::fstat(::dirfd(dir), &info) != 0 || !seen.emplace(info.st_dev, info.st_ino).second) {
            ::closedir(dir);
            continue;
        }
        walk(dir, path, depth, info.st_dev, found, &seen);
    }
}

// A folder of the tree being listed: read already (what it holds known) or waiting.
struct Node {
    Node(std::string p, int d) : path(std::move(p)), depth(d) {}
    std::string path;
    int depth = 0;
    bool read = false;
    Walked found;
    std::vector<std::size_t> children;
};

// Adds what node `i` and everything below it hold, in depth-first order.
void gather(std::vector<Node>& nodes, std::vector<Walked>& walked, std::size_t firstWaiting, std::size_t i,
            Walked& found) {
    found.append(std::move(nodes[i].read ? nodes[i].found : walked[i - firstWaiting]));
    for (const std::size_t child : nodes[i].children) gather(nodes, walked, firstWaiting, child, found);
}

}  // namespace

void LogList::add(std::string_view folder, std::string_view name, std::int64_t size, Date modified) {
    const std::size_t at = paths_.size();
    paths_.append(folder).append("/").append(name);
    files_.push_back({at, paths_.size() - at, size, modified});
}

void LogList::reserve(std::size_t count, std::size_t pathBytes) {
    files_.reserve(count);
    paths_.reserve(pathBytes);
}

void LogList::append(const LogList& other) {
    const std::size_t shift = paths_.size();
    paths_ += other.paths_;
    for (Entry entry : other.files_) {
        entry.at += shift;
        files_.push_back(entry);
    }
}

LogList logFiles(const std::filesystem::path& folder) {
    std::vector<Node> nodes{Node(folder.string(), 0)};
    FolderId root{};
    std::size_t next = 0, entries = 0;
    for (; next < nodes.size() && (next == 0 || entries < serialEntries || nodes.size() - next < subtrees); ++next) {
        nodes[next].read = true;  // a folder that cannot be read gives nothing
        DIR* dir = openFolder(nodes[next].path, next == 0);
        if (dir == nullptr) continue;
        struct stat info{};
        if (next == 0 && ::fstat(::dirfd(dir), &info) == 0) root = {info.st_dev, info.st_ino};
        const auto folders = readFolder(dir, nodes[next].path, nodes[next].depth, root.first, nodes[next].found);
        ::closedir(dir);
        entries += nodes[next].found.entries;
        if (nodes[next].depth >= deepest) continue;
        for (const auto& name : folders) {
            nodes[next].children.push_back(nodes.size());
            nodes.emplace_back(nodes[next].path + "/" + name, nodes[next].depth + 1);
        }
    }
    std::vector<std::size_t> waiting;
    for (std::size_t i = next; i < nodes.size(); ++i) waiting.push_back(i);
    auto walked = concurrentMap(waiting, 4, [&nodes, device = root.first](std::size_t i) {
        Walked found;
        if (DIR* dir = openFolder(nodes[i].path, false)) walk(dir, nodes[i].path, nodes[i].depth, device, found);
        return found;
    });
    Walked found;
    std::size_t count = 0, bytes = 0;
    const auto tally = [&](const Walked& part) {
        count += part.files.size();
        bytes += part.files.pathBytes();
    };
    for (std::size_t i = 0; i < next; ++i) tally(nodes[i].found);
    for (const auto& part : walked) tally(part);
    found.files.reserve(count, bytes);
    gather(nodes, walked, next, 0, found);
    if (!found.links.empty()) followLinks(root, found);
    return std::move(found.files);
}

}  // namespace corvale::usage
