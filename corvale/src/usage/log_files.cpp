#include "usage/log_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace corvale::usage {
namespace {

bool isLogName(std::string_view name) { return name.size() > 6 && name.ends_with(".jsonl"); }

// Deeper folders are passed over: each level holds one open folder while the walk is inside it.
constexpr int deepest = 128;

// Appends the logs below the open folder `fd` (taken over and closed) whose path is `path`.
void walk(int fd, const std::string& path, int depth, std::vector<LogFile>& files) {
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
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
            const Date modified = static_cast<Date>(info.st_mtim.tv_sec) + static_cast<Date>(info.st_mtim.tv_nsec) / 1e9;
            files.push_back({path + "/" + std::string(name), info.st_size, modified});
        }
    }
    if (depth < deepest) {
        for (const auto& name : folders) {
            const int child = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) walk(child, path + "/" + name, depth + 1, files);
        }
    }
    ::closedir(dir);
}

}  // namespace

std::vector<LogFile> logFiles(const std::filesystem::path& folder) {
    std::vector<LogFile> files;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) walk(fd, folder.string(), 0, files);
    return files;
}

}  // namespace corvale::usage
