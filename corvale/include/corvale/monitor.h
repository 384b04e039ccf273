#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

#include "corvale/date.h"
#include "corvale/models.h"

namespace corvale {

// One free-space sample of the home volume.
struct Snapshot {
    Date date = 0;
    std::int64_t free = 0;
    bool operator==(const Snapshot&) const = default;
};

// The free-space history in "history.json": a JSON array of {"date", "free"}, oldest first.
struct SnapshotStore {
    explicit SnapshotStore(const std::filesystem::path& folder) : file(folder / "history.json") {}

    // The stored history, oldest first; empty when the file is missing or does not decode.
    std::vector<Snapshot> load() const;
    // Adds the snapshot (keeping about one sample an hour over a year, and none dated after it),
    // writes the file atomically and returns the new history. Throws std::runtime_error when the file cannot be written.
    std::vector<Snapshot> add(const Snapshot& snapshot) const;

    std::filesystem::path file;
};

// How fast the disk fills. Every function takes the snapshots in any order (a clock set back
// leaves them out of order), reads them by date, and leaves out those dated after `now` (taken
// with the clock ahead).
namespace Growth {
// Bytes of free space lost per day over the last fourteen days, when it is more than 100 MB.
std::optional<std::int64_t> perDay(std::vector<Snapshot> snapshots, Date now);
// Bytes by which free space shrank over about the last week.
std::optional<std::int64_t> addedThisWeek(std::vector<Snapshot> snapshots, Date now);
// When the disk would be full at that loss per day, within a year.
std::optional<Date> full(std::int64_t free, std::optional<std::int64_t> perDay, Date now);
}  // namespace Growth

struct SpaceAlert {
    struct Low {
        std::int64_t free;
        bool operator==(const Low&) const = default;
    };
    struct FullSoon {
        Date date;
        bool operator==(const FullSoon&) const = default;
    };
    std::variant<Low, FullSoon> value;
    bool operator==(const SpaceAlert&) const = default;
};

namespace AlertPolicy {
// A low-space or full-soon alert when one is due; at most one a day.
std::optional<SpaceAlert> evaluate(std::vector<Snapshot> snapshots, const ScanSettings& settings,
                                   std::optional<Date> lastAlert, Date now);
}  // namespace AlertPolicy

}  // namespace corvale
