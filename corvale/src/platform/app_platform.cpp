// The app scanner's view of a Linux machine: the user's own applications (the system's belong to
// the package manager, Flatpak's and snap's to their tools). Linux keeps no record of when an
// application was opened; the access time of the program it runs stands in where the mount updates
// access times.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "corvale/app_scanner.h"
#include "corvale/paths.h"
#include "disk/command_links.h"

namespace corvale {
namespace fs = std::filesystem;
namespace {

Date seconds(const struct timespec& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// A mount that never updates access times (noatime, or read-only) cannot tell when a file was read;
// relatime still records the first read after a change and at least one a day.
bool keepsAccessTimes(const fs::path& file) {
    struct statvfs volume {};
    return ::statvfs(file.c_str(), &volume) == 0 && (volume.f_flag & (ST_NOATIME | ST_RDONLY)) == 0;
}

class LinuxAppPlatform final : public AppPlatform {
public:
    std::vector<fs::path> applicationFolders(const fs::path& home) const override {
        return {home / "Applications", home / ".local/opt"};
    }

    std::vector<fs::path> commandFolders() const override {
        return commands::folders(homeFolder());
    }

    std::vector<LaunchFolder> launchFolders(const fs::path& home) const override {
        using Format = LaunchFolder::Format;
        return {{"/Library/LaunchAgents", Format::propertyList},
                {"/Library/LaunchDaemons", Format::propertyList},
                {home / "Library/LaunchAgents", Format::propertyList},
                {home / ".config/systemd/user", Format::execLines},
                {home / ".config/autostart", Format::execLines}};
    }

    fs::path desktopEntries(const fs::path& home) const override {
        return dataHomeFor(home) / "applications";
    }

    LastOpened lastOpened(const fs::path& program) const override {
        struct stat info {};
        if (::stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !keepsAccessTimes(program)) return {};
        return {true, seconds(info.st_atim)};
    }

    std::optional<Date> added(const fs::path& app) const override {
        struct statx info {};
        if (::statx(AT_FDCWD, app.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) != 0 ||
            !(info.stx_mask & STATX_BTIME)) {
            return std::nullopt;
        }
        return static_cast<double>(info.stx_btime.tv_sec) +
               static_cast<double>(info.stx_btime.tv_nsec) / 1e9;
    }
};

}  // namespace

const AppPlatform& systemAppPlatform() {
    static const LinuxAppPlatform platform;
    return platform;
}

}  // namespace corvale
