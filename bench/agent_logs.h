#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

// "2025-06-01T12:34:56.789Z": a moment given in seconds since 1970, in UTC, as the agents' logs
// write it.
inline std::string isoTime(double seconds) {
    const auto whole = static_cast<std::time_t>(seconds);
    const int millis = static_cast<int>((seconds - static_cast<double>(whole)) * 1000);
    std::tm tm{};
    gmtime_r(&whole, &tm);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return text;
}

// Where Codex keeps the log of session `id` begun at `start`:
// HOME/.codex/sessions/Y/M/D/rollout-<time>-<id>.jsonl.
inline std::filesystem::path codexLogPath(const std::filesystem::path& home, double start, const std::string& id) {
    const std::string day = isoTime(start);
    std::string name = "rollout-" + day.substr(0, 19) + "-" + id + ".jsonl";
    std::replace(name.begin(), name.end(), ':', '-');
    return home / ".codex/sessions" / day.substr(0, 4) / day.substr(5, 2) / day.substr(8, 2) / name;
}

// Writes `body` to `path`, making its folders, and dates it `modified` (now at the latest).
inline bool writeLog(const std::filesystem::path& path, const std::string& body, double modified) {
    std::filesystem::create_directories(path.parent_path());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(body.data(), 1, body.size(), file) == body.size();
    std::fclose(file);
    const double when = std::min(modified, static_cast<double>(std::time(nullptr)));
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<std::time_t>(when);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((when - static_cast<double>(times[0].tv_sec)) * 1e9);
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    return ok;
}
