#include "kit/temp_dir.h"

#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace testkit {
namespace fs = std::filesystem;

TempDir::TempDir(std::string_view prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = fs::canonical(pattern);
}

TempDir::~TempDir() {
    std::error_code error;
    // Tests make folders unreadable on purpose: open them up again so they can be removed.
    for (fs::recursive_directory_iterator it(path_, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error)) ::chmod(it->path().c_str(), 0700);
    }
    ::chmod(path_.c_str(), 0700);
    fs::remove_all(path_, error);
}

fs::path TempDir::file(const fs::path& relative, std::string_view content) const {
    const fs::path p = path_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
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
    const timespec times[2] = {toTimespec(accessed.value_or(modified)), toTimespec(modified)};
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool allocate(const fs::path& file, std::int64_t bytes) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool allocated = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes)) == 0;
    return ::close(fd) == 0 && allocated;
}

}  // namespace testkit
