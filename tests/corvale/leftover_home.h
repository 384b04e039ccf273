#pragma once
// Shared fixture pieces of the leftover scanner tests: a fixed "now", file times, exact folder
// sizes and an app platform over a fake home folder.

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>

#include "kit/temp_dir.h"
#include "corvale/app_scanner.h"
#include "corvale/scan_context.h"
#include "scanners/leftover_folders.h"

namespace leftovertest {
namespace fs = std::filesystem;

// Taken once, a little ahead: a folder the test just made is 0 days old.
inline const corvale::Date now = corvale::currentDate() + 60;
inline constexpr double day = 86'400;

using testkit::setTimes;

inline void setAge(const std::filesystem::path& path, double seconds) {
    setTimes(path, now - seconds);
}

inline corvale::ScanContext context(const std::filesystem::path& home, bool trusted = true) {
    return {home, corvale::ScanSettings(home), corvale::InUse({}, trusted), now};
}

// Folders given here measure as given (the walker's figures for everything else), for exact
// thresholds without writing gigabytes.
class Sizes {
public:
    Sizes()
        : override_([this](const std::filesystem::path& path) -> std::optional<corvale::DiskUsage> {
              if (const auto it = given_.find(path); it != given_.end()) return it->second;
              std::error_code error;
              if (everything_ && fs::exists(fs::symlink_status(path, error))) return everything_;
              corvale::WalkCounts counts;
              if (corvale::measureTree(path, counts) != 0) return std::nullopt;
              return corvale::DiskUsage{static_cast<std::int64_t>(counts.allocated),
                                        static_cast<std::int64_t>(counts.reclaimable)};
          }) {}

    void set(const std::filesystem::path& path, std::int64_t reclaimable,
             std::optional<std::int64_t> allocated = {}) {
        given_[path] = {allocated.value_or(reclaimable), reclaimable};
    }
    // Every other path that exists measures this much.
    void all(std::int64_t bytes) { everything_ = corvale::DiskUsage{bytes, bytes}; }

private:
    std::map<std::filesystem::path, corvale::DiskUsage> given_;
    std::optional<corvale::DiskUsage> everything_;
    corvale::leftovers::MeasureOverride override_;
};

// Application, command and launch folders of the test's choosing; dates from tables.
struct FakeAppPlatform : corvale::AppPlatform {
    std::vector<std::filesystem::path> apps, commands;
    std::vector<corvale::LaunchFolder> launches;
    std::filesystem::path desktop;                                  // desktop entries
    std::map<std::filesystem::path, corvale::LastOpened> opened;  // by program; unknown when missing
    std::map<std::filesystem::path, corvale::Date> addedDates;

    std::vector<std::filesystem::path> applicationFolders(
        const std::filesystem::path&) const override {
        return apps;
    }
    std::vector<std::filesystem::path> commandFolders() const override { return commands; }
    std::vector<corvale::LaunchFolder> launchFolders(const std::filesystem::path&) const override {
        return launches;
    }
    std::filesystem::path desktopEntries(const std::filesystem::path&) const override { return desktop; }
    corvale::LastOpened lastOpened(const std::filesystem::path& program) const override {
        const auto it = opened.find(program);
        return it == opened.end() ? corvale::LastOpened{} : it->second;
    }
    std::optional<corvale::Date> added(const std::filesystem::path& app) const override {
        const auto it = addedDates.find(app);
        return it == addedDates.end() ? std::nullopt : std::optional(it->second);
    }
};

}  // namespace leftovertest
