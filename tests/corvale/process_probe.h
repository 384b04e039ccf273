#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

// Looks at processes without touching them; for tests that check nothing outlives a tool.
namespace probe {

// A /proc file's bytes; empty once the process is gone (reading then fails with ESRCH, which
// libstdc++'s file buffer throws).
inline std::string contents(const std::filesystem::path& path) {
    try {
        std::ifstream file(path);
        return {std::istreambuf_iterator<char>(file), {}};
    } catch (const std::ios_base::failure&) {
        return {};
    }
}

// The process's state letter from /proc, or 0 when it is gone.
inline char state(pid_t pid) {
    const std::string text = contents("/proc/" + std::to_string(pid) + "/stat");
    const auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

// Whether a live process (not a zombie) has `needle` in its command line.
inline bool anyRunning(const std::string& needle) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string text = contents(entry.path() / "cmdline");
        const char s = state(std::stoi(name));
        if (text.find(needle) != std::string::npos && s != 0 && s != 'Z') return true;
    }
    return false;
}

// Waits up to five seconds for `done` to hold; whether it did.
template <typename Condition>
bool eventually(Condition done) {
    for (int i = 0; i < 50; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

inline bool running(pid_t pid) {
    return !eventually([pid] {
        const char s = state(pid);
        return s == 0 || s == 'Z';
    });
}

}  // namespace probe
