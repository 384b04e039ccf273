#include "usage/log_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "corvale/concurrent_map.h"

namespace corvale::usage {
namespace {

bool isLogName(std::string_view name) { return name.size() > 6 && name.ends_with(".jsonl"); }

// Deeper folders are passed over: each level holds one open folder while the walk is inside it.
constexpr int deepest = 128;
// Folders are read breadth-first until this many subtrees wait, which are then walked four at a time.
constexpr std::size_t subtrees = 8;

Date modified(const struct stat& info) {
    return static_cast<Date>(info.st_mtim.tv_sec) + static_cast<Date>(info.st_mtim.tv_nsec) / 1e9;
}

// Reads the open folder `dir`: appends its logs to `files` and returns its subfolders' names.
std::vector<std::string> readFolder(DIR* dir, const std::string& path, LogList& files) {
    std::vector<std::string> folders;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        const bool log = isLogName(name);
        if (entry->d_type == DT_DIR) {
            folders.emplace_back(name);
            continue;
        }
        if (entry->d_type != DT_UNKNOWN && !(entry->d_type == DT_REG && log)) continue;
        struct stat info{};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            folders.emplace_back(name);
        } else if (S_ISREG(info.st_mode) && log) {
            files.add(path, name, info.st_size, modified(info));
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

// Appends the logs below the open folder `dir` (closed here) whose path is `path`, depth first.
void walk(DIR* dir, const std::string& path, int depth, LogList& files) {
    const auto folders = readFolder(dir, path, files);
    if (depth < deepest) {
        for (const auto& name : folders) {
            const int fd = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) continue;
            if (DIR* child = ::fdopendir(fd)) {
                walk(child, path + "/" + name, depth + 1, files);
            } else {
                ::close(fd);
            }
        }
    }
    ::closedir(dir);
}

// A folder of the tree being listed: read already (its logs and subfolders known) or waiting.
struct Node {
    Node(std::string p, int d) : path(std::move(p)), depth(d) {}
    std::string path;
    int depth = 0;
    bool read = false;
    LogList files;
    std::vector<std::size_t> children;
};

// Appends the logs of node `i` and everything below it, in depth-first order.
void gather(std::vector<Node>& nodes, std::vector<LogList>& walked, std::size_t firstWaiting, std::size_t i,
            LogList& files) {
    auto& own = nodes[i].read ? nodes[i].files : walked[i - firstWaiting];
    files.append(own);
    own = LogList();
    for (const std::size_t child : nodes[i].children) gather(nodes, walked, firstWaiting, child, files);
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
    std::size_t next = 0;
    for (; next < nodes.size() && (next == 0 || nodes.size() - next < subtrees); ++next) {
        nodes[next].read = true;  // a folder that cannot be read gives nothing
        DIR* dir = openFolder(nodes[next].path, next == 0);
        if (dir == nullptr) continue;
        LogList files;
        const auto folders = readFolder(dir, nodes[next].path, files);
        ::closedir(dir);
        nodes[next].files = std::move(files);
        if (nodes[next].depth >= deepest) continue;
        for (const auto& name : folders) {
            nodes[next].children.push_back(nodes.size());
            nodes.emplace_back(nodes[next].path + "/" + name, nodes[next].depth + 1);
        }
    }
    std::vector<std::size_t> waiting;
    for (std::size_t i = next; i < nodes.size(); ++i) waiting.push_back(i);
    auto walked = concurrentMap(waiting, 4, [&nodes](std::size_t i) {
        LogList files;
        if (DIR* dir = openFolder(nodes[i].path, false)) walk(dir, nodes[i].path, nodes[i].depth, files);
        return files;
    });
    LogList files;
    std::size_t count = 0, bytes = 0;
    const auto tally = [&](const LogList& part) {
        count += part.size();
        bytes += part.pathBytes();
    };
    for (std::size_t i = 0; i < next; ++i) tally(nodes[i].files);
    for (const auto& part : walked) tally(part);
    files.reserve(count, bytes);
    gather(nodes, walked, next, 0, files);
    return files;
}

}  // namespace corvale::usage
