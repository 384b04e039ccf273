/*
 * Keeps a dated history of free disk space in a JSON file and turns it into warnings.
 * SnapshotStore::load reads and sorts the history, and treats a missing or malformed file as an
 * empty one. SnapshotStore::add drops samples dated after the new one or more than a year before
 * it, thins close pairs, then rewrites the file atomically. Growth fits a least-squares line over
 * the last fourteen days to get bytes lost per day and projects when space runs out.
 * AlertPolicy::evaluate, at most once a day, reports low space first and otherwise a projected
 * full date inside the warning window.
 */
#include "corvale/monitor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "corvale/files.h"
#include "corvale/iso8601.h"

namespace corvale {
namespace {

// Date differences are compared in seconds throughout, so this turns day counts into spans: 14 *
// day is a fortnight.
constexpr double day = 86400;

void sortByDate(std::vector<Snapshot>& snapshots) {
    // Stable, so samples with equal dates keep the order in which they were stored or appended.
    std::stable_sort(snapshots.begin(), snapshots.end(),
                     [](const Snapshot& a, const Snapshot& b) { return a.date < b.date; });
}

// The samples taken by `now`, by date: one dated later was taken with the clock ahead, and is no
// measurement of the past.
std::vector<Snapshot> measured(std::vector<Snapshot> snapshots, Date now) {
    // Written as a negation so that a date failing the comparison for any reason, not only a later
    // one, is removed.
    std::erase_if(snapshots, [&](const Snapshot& s) { return !(s.date <= now); });
    sortByDate(snapshots);
    return snapshots;
}

std::optional<std::vector<Snapshot>> decode(const std::string& text) {
    // With exceptions off, bad text yields a discarded value that is not an array, so it ends in
    // nullopt below.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_array()) return std::nullopt;
    std::vector<Snapshot> snapshots;
    for (const auto& item : json) {
        // One bad entry rejects the whole history; load then starts again from an empty one.
        if (!item.is_object()) return std::nullopt;
        const auto date = item.find("date");
        const auto free = item.find("free");
        if (date == item.end() || free == item.end() || !date->is_string() || !free->is_number_integer()) {
            return std::nullopt;
        }
        const auto parsed = parseStoredISO8601(date->get<std::string>());
        if (!parsed) return std::nullopt;
        snapshots.push_back({*parsed, free->get<std::int64_t>()});
    }
    return snapshots;
}

// Free bytes below which the disk counts as low; saturates instead of overflowing.
std::int64_t lowThreshold(int warnBelowGB) {
    constexpr std::int64_t gigabyte = 1'000'000'000;
    // A negative setting gives a negative threshold, which a non-negative free count never falls
    // below; 20 gives 20,000,000,000 bytes.
    if (warnBelowGB > std::numeric_limits<std::int64_t>::max() / gigabyte) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(warnBelowGB) * gigabyte;
}

}  // namespace

std::vector<Snapshot> SnapshotStore::load() const {
    const auto text = readFile(file);
    if (!text) return {};
    // Samples dated in the future are kept here; callers drop them through measured.
    auto snapshots = decode(*text).value_or(std::vector<Snapshot>{});
    sortByDate(snapshots);
    return snapshots;
}

std::vector<Snapshot> SnapshotStore::add(const Snapshot& snapshot) const {
    std::vector<Snapshot> kept;
    for (const auto& s : measured(load(), snapshot.date)) {
        if (snapshot.date - s.date < 365 * day) kept.push_back(s);
    }
    // Thins bursts while keeping the older anchor: samples at 10:00 and 10:20 followed by one at
    // 10:40 leave 10:00 and 10:40, and a sample at 11:00 then leaves 10:00 and 11:00.
    if (kept.size() >= 2 && kept.back().date - kept[kept.size() - 2].date < 3600) kept.pop_back();
    kept.push_back(snapshot);
    sortByDate(kept);

    nlohmann::json json = nlohmann::json::array();
    for (const auto& s : kept) json.push_back({{"date", formatISO8601(s.date)}, {"free", s.free}});
    // On a failed write nothing is returned, so callers never see a history that was not saved.
    if (!writeFileAtomically(file, json.dump())) {
        throw std::runtime_error("The free-space history could not be saved.");
    }
    return kept;
}

namespace Growth {

std::optional<std::int64_t> perDay(std::vector<Snapshot> snapshots, Date now) {
    std::vector<Snapshot> recent;
    for (const auto& s : measured(std::move(snapshots), now)) {
        if (now - s.date <= 14 * day) recent.push_back(s);
    }
    // Fewer than two days between the oldest and newest recent sample give no trend.
    if (recent.empty() || recent.back().date - recent.front().date < 2 * day) return std::nullopt;
    const double n = static_cast<double>(recent.size());
    double mx = 0, my = 0;
    for (const auto& s : recent) {
        // X is in days since the first recent sample, which keeps the sums small and the slope in
        // bytes per day.
        mx += (s.date - recent.front().date) / day;
        my += static_cast<double>(s.free);
    }
    mx /= n;
    my /= n;
    double sxx = 0, sxy = 0;
    for (const auto& s : recent) {
        const double x = (s.date - recent.front().date) / day - mx;
        sxx += x * x;
        sxy += (static_cast<double>(s.free) - my) * x;
    }
    if (!(sxx > 0)) return std::nullopt;
    const double slope = sxy / sxx;
    // Only a loss above 100,000,000 bytes a day counts, and one that would not fit an int64 is
    // dropped; five samples a day apart falling 5e9 each give 5,000,000,000.
    if (!(slope < -100'000'000) || -slope >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(-slope);
}

std::optional<std::int64_t> addedThisWeek(std::vector<Snapshot> snapshots, Date now) {
    snapshots = measured(std::move(snapshots), now);
    const auto first = std::find_if(snapshots.begin(), snapshots.end(),
                                    [&](const Snapshot& s) { return now - s.date <= 7 * day; });
    if (first == snapshots.end() || now - first->date < 6 * day) return std::nullopt;
    // Saturates: a history that says more than fits has at least lost that much.
    std::int64_t shrank = 0;
    // An overflow with a positive first value means a loss beyond int64, which saturates; with a
    // negative first value the difference is a huge gain, so no loss is reported.
    if (__builtin_sub_overflow(first->free, snapshots.back().free, &shrank))
        return first->free > 0 ? std::optional(std::numeric_limits<std::int64_t>::max())
                               : std::nullopt;
    if (shrank > 0) return shrank;
    return std::nullopt;
}

std::optional<Date> full(std::int64_t free, std::optional<std::int64_t> perDay, Date now) {
    if (!perDay || *perDay <= 0) return std::nullopt;
    // Free 50e9 at 5e9 a day gives 10 days, so now + 10 * day; more than 365 days gives nothing.
    const double days = static_cast<double>(free) / static_cast<double>(*perDay);
    if (days > 365) return std::nullopt;
    return now + days * day;
}

}  // namespace Growth

namespace AlertPolicy {

std::optional<SpaceAlert> evaluate(std::vector<Snapshot> snapshots, const ScanSettings& settings,
                                   std::optional<Date> lastAlert, Date now) {
    // Within a day of the last alert nothing is reported, not even low space.
    if (lastAlert && now - *lastAlert < day) return std::nullopt;
    snapshots = measured(std::move(snapshots), now);
    if (snapshots.empty()) return std::nullopt;
    const std::int64_t free = snapshots.back().free;
    if (free < lowThreshold(settings.warnBelowGB)) return SpaceAlert{SpaceAlert::Low{free}};
    const auto full = Growth::full(free, Growth::perDay(std::move(snapshots), now), now);
    // With warnDaysAhead at 7, a full date 5 days away alerts and one 10 days away does not.
    if (full && *full - now < settings.warnDaysAhead * day) return SpaceAlert{SpaceAlert::FullSoon{*full}};
    return std::nullopt;
}

}  // namespace AlertPolicy
}  // namespace corvale
