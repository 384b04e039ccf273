#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/agent_folders.h"
#include "corvale/date.h"
#include "corvale/spending.h"

namespace corvale {

// Keeps the spending estimate up to date from the agents' session logs (Claude Code's "projects"
// and Codex's "sessions" folders). Each refresh reads only what is new, prices it, keeps the
// entries of the last 31 days keyed by a hash of their identity, and keeps its state in
// "spending.plist" in the given folder so that a restart does not read a month of logs again.
// Per log file it keeps only a hash of the path and the bytes read, so that many thousand logs
// cost little memory; making one has the allocator map large blocks on their own, so that what a
// refresh uses for a while goes back to the system (platform/memory.h). Thread-safe: refreshes run
// one at a time, so a refresh that overlaps another waits for it and then finds nothing new. The
// cache file is written in the background after a refresh that changed the state; the destructor
// waits for that write.
class SpendingLog {
public:
    // Where the agents write their session logs.
    struct Logs {
        std::filesystem::path claude;  // Claude Code's "projects" folder
        std::filesystem::path codex;   // Codex's "sessions" folder

        // The folders that the environment names ($CLAUDE_CONFIG_DIR, $CODEX_HOME), else those in
        // the home folder's ".claude" and ".codex".
        static Logs of(const std::filesystem::path& home, const Environment& environment = {});
    };

    // One priced log entry.
    struct Found {
        std::uint64_t key = 0;
        Date time = 0;
        std::uint32_t model = 0;  // index into the read's `models`
        double cost = 0;
    };

    // What one file gave: its entries in file order and the offset just after its last complete line.
    struct Read {
        std::vector<std::string> models;
        std::vector<Found> found;
        std::int64_t offset = 0;
    };

    // Touches no file.
    SpendingLog(Logs logs, const std::filesystem::path& folder);
    // The logs in the home folder's ".claude" and ".codex".
    SpendingLog(const std::filesystem::path& home, const std::filesystem::path& folder);
    ~SpendingLog();
    SpendingLog(const SpendingLog&) = delete;
    SpendingLog& operator=(const SpendingLog&) = delete;

    // Reads what is new, updates and saves the state when something changed, and returns the
    // current estimate. Never fails: what cannot be read is left out.
    Spending refresh(Date now);

    // Calls `body` with each complete line after `from` that contains every needle, and returns the
    // offset just after the last "\n" found (or `from`). The line's bytes live only for the call.
    static std::int64_t lines(const std::filesystem::path& url, std::int64_t from,
                              const std::vector<std::string>& containing,
                              const std::function<void(std::string_view)>& body);

    // Reads a Claude Code log from `from`, keeping entries at or after `cutoff`.
    static Read claude(const std::filesystem::path& url, std::int64_t from, Date cutoff);
    // Reads a whole Codex log, keeping entries at or after `cutoff`.
    static Read codex(const std::filesystem::path& url, Date cutoff);

    // An ISO 8601 date and time read in UTC ("2025-06-01T12:34:56.789Z"; the fraction and the "Z"
    // may be left out, an offset such as "+02:00" is applied).
    static std::optional<Date> date(std::string_view text);
    // FNV-1a 64 of the bytes.
    static std::uint64_t hash(std::string_view text);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace corvale
