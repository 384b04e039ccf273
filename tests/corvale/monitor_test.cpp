/*
 * Exercises the free-space monitor and the dates it stores: ISO 8601 formatting and parsing, the
 * SnapshotStore that keeps a JSON history of free-space samples, Growth's estimates from that
 * history, and AlertPolicy's decision to warn. Data flows one way: each SnapshotStore::add saves
 * the new sample, thins and trims the history and returns it, and Growth and AlertPolicy then read
 * such a history against a given `now`. Samples dated after `now` count as no measurement, and
 * damaged files read as an empty history. The `steady` helper builds histories with a known loss
 * rate, so rates and projected full dates can be checked against exact numbers.
 */
#include "corvale/monitor.h"

#include <gtest/gtest.h>

#include <limits>

#include "corvale/files.h"
#include "corvale/iso8601.h"
#include "kit/temp_dir.h"

using namespace corvale;
using testkit::TempDir;

namespace {
// A whole-second base time shared by every test, so formatted dates come out exact.
constexpr Date t0 = 1'772'366'400;  // 2026-03-01T12:00:00Z
constexpr double day = 86400;
// Decimal gigabytes, matching the 1000-based units used for warnBelowGB.
constexpr std::int64_t GB = 1'000'000'000;

// Samples every six hours over `days`, losing `lossPerDay` bytes a day, ending at `end`.
std::vector<Snapshot> steady(double days, double lossPerDay, Date end, std::int64_t endFree = 500 * GB) {
    std::vector<Snapshot> s;
    // Quarter-day steps give four samples a day; the 0.0001 slack keeps the final sample at t = 0
    // despite rounding in the repeated additions.
    for (double t = -days; t <= 0.0001; t += 0.25) {
        // Free space is endFree plus the loss still to come: with days = 10 and lossPerDay = 3e9
        // the first sample holds endFree + 30 GB and the last holds endFree.
        s.push_back({end + t * day, endFree + static_cast<std::int64_t>(-t * lossPerDay)});
    }
    return s;
}
}  // namespace

TEST(Iso8601, FormatAndParse) {
    EXPECT_EQ(formatISO8601(t0), "2026-03-01T12:00:00Z");
    // Formatting truncates fractional seconds instead of rounding them.
    EXPECT_EQ(formatISO8601(t0 + 0.9), "2026-03-01T12:00:00Z");
    EXPECT_EQ(parseISO8601("2026-03-01T12:00:00Z"), t0);
    // Offsets are applied to reach UTC: 13:30 at +01:30 and 10:00 at -02:00 are both t0.
    EXPECT_EQ(parseISO8601("2026-03-01T13:30:00+01:30"), t0);
    EXPECT_EQ(parseISO8601("2026-03-01T10:00:00-02:00"), t0);
    // Fractional seconds are accepted only when the second argument is true; the first bad string
    // below is this same text parsed without it.
    EXPECT_EQ(parseISO8601("2026-03-01T12:00:00.250Z", true), t0 + 0.25);
    for (const char* bad : {"2026-03-01T12:00:00.250Z", "2026-03-01 12:00:00Z", "2026-02-30T12:00:00Z",
                            "2026-03-01T12:00:00", "2026-03-01T12:00:00Zx", "", "2026-03-01T25:00:00Z"}) {
        EXPECT_EQ(parseISO8601(bad), std::nullopt) << bad;
    }
}

TEST(Iso8601, ParsingTable) {
    const struct {
        const char* text;
        std::optional<Date> date;
    } cases[] = {
        {"2024-06-01T00:00:00Z", 1717200000},
        {"2024-06-01T02:00:00+02:00", 1717200000},
        {"2024-05-31T17:00:00-0700", 1717200000},
        {"1970-01-01T00:00:00Z", 0},
        {"1969-12-31T23:59:59Z", -1},
        {"2024-02-29T12:00:00Z", 1709208000},
        {"2023-02-29T12:00:00Z", std::nullopt},
        {"2024-13-01T00:00:00Z", std::nullopt},
        {"2024-06-01T24:00:00Z", std::nullopt},
        {"2024-06-01T00:60:00Z", std::nullopt},
        {"2024-06-01T00:00:00", std::nullopt},
        {"2024-06-01T00:00:00.123Z", std::nullopt},
        {"2024-06-01 00:00:00Z", std::nullopt},
        {"2024-06-01T00:00:00Zjunk", std::nullopt},
        {"2024-06-01T00:00:00+2", std::nullopt},
        {"2024-06-01T00:00:00+24:00", std::nullopt},
        {"2024-06-01", std::nullopt},
        {"", std::nullopt},
        {"not a date", std::nullopt},
    };
    // The table shows that offsets may omit the colon (-0700) but need two-digit hours, that
    // +24:00, hour 24 and minute 60 are refused, that February 29 is checked against leap years,
    // and that times before 1970 come out negative.
    for (const auto& c : cases) EXPECT_EQ(parseISO8601(c.text), c.date) << c.text;
}

TEST(Iso8601, StoredDatesAreOnlyThoseWrittenBackAlike) {
    // A stored date is accepted only if its UTC form writes back with a four-digit year and no
    // fraction, so a date and its formatted form always round-trip.
    const std::pair<const char*, const char*> cases[] = {
        {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
        {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z"},
        {"2026-03-01T13:30:00+01:30", "2026-03-01T12:00:00Z"},
        {"0000-01-01T00:00:00+01:00", nullptr},  // the year before 0000 in UTC
        {"9999-12-31T23:30:00-01:00", nullptr},  // 10000 in UTC
        {"2026-03-01T12:00:00.5Z", nullptr},
    };
    for (const auto& [text, written] : cases) {
        const auto date = parseStoredISO8601(text);
        // Acceptance must match the expectation exactly; the written form is compared only for
        // accepted dates.
        ASSERT_EQ(date.has_value(), written != nullptr) << text;
        if (date) {
            EXPECT_EQ(formatISO8601(*date), written);
        }
    }
}

TEST(SnapshotHistory, AddThinsToAboutOneSampleAnHour) {
    TempDir dir;
    // The folder does not exist yet; the first add creates it, including the missing parent.
    const SnapshotStore store(dir / "new/folder");
    EXPECT_EQ(store.add({t0, 1}), (std::vector<Snapshot>{{t0, 1}}));
    // The file is a compact JSON array of objects holding an ISO date and a byte count.
    EXPECT_EQ(*readFile(store.file), R"([{"date":"2026-03-01T12:00:00Z","free":1}])");
    // This sample is half an hour after the first; it is kept for now because the newest sample
    // always stays.
    store.add({t0 + 1800, 2});
    // When the next sample arrives, the half-hour one is dropped, being less than an hour after
    // the sample before it.
    EXPECT_EQ(store.add({t0 + 3600, 3}), (std::vector<Snapshot>{{t0, 1}, {t0 + 3600, 3}}));
    // The newest is kept even though it is only half an hour after 3600, so thinning never removes
    // the latest reading.
    EXPECT_EQ(store.add({t0 + 5400, 4}), (std::vector<Snapshot>{{t0, 1}, {t0 + 3600, 3}, {t0 + 5400, 4}}));
    EXPECT_EQ(store.load().size(), 3u);
}

TEST(SnapshotHistory, AYearIsKept) {
    TempDir dir;
    const SnapshotStore store(dir.path());
    store.add({t0, 1});
    store.add({t0 + 1, 2});  // removed below as less than an hour after the first
    store.add({t0 + 10 * day, 3});
    // A sample 365 days minus one second old is still kept.
    const auto kept = store.add({t0 + 365 * day - 1, 4});
    EXPECT_EQ(kept.front(), (Snapshot{t0, 1}));
    // At exactly 365 days the oldest sample is dropped; the one a second after it was already
    // thinned, so the history now starts at day ten.
    const auto dropped = store.add({t0 + 365 * day, 5});
    EXPECT_EQ(dropped.front(), (Snapshot{t0 + 10 * day, 3}));
}

// A run with the clock three days ahead left a sample in the future: it sets no rate, and the next
// sample taken at the right time leaves it out of the file.
TEST(SnapshotHistory, ASampleFromTheFutureIsNoMeasurement) {
    TempDir dir;
    const SnapshotStore store(dir.path());
    store.add({t0 - 2 * day, 60 * GB});
    store.add({t0 + 3 * day, 58 * GB});
    const auto history = store.add({t0, 59 * GB + GB / 2});  // 1.5 GB freed since
    // Adding a sample at the right time drops the one dated three days ahead of it.
    EXPECT_EQ(history, (std::vector<Snapshot>{{t0 - 2 * day, 60 * GB}, {t0, 59 * GB + GB / 2}}));
    EXPECT_EQ(store.load(), history);

    const std::vector<Snapshot> ahead{{t0 - 1, 60 * GB}, {t0, 60 * GB}, {t0 + 3 * day, 50 * GB}};
    EXPECT_EQ(Growth::perDay(ahead, t0), std::nullopt);
    // A sample a day past `now` is ignored here too, so the week's loss is not measured against
    // it.
    EXPECT_EQ(Growth::addedThisWeek({{t0 - 6.5 * day, 60 * GB}, {t0, 60 * GB}, {t0 + day, 50 * GB}}, t0), std::nullopt);
    ScanSettings settings;  // below 50 GB is low
    // The future sample showing 1 byte free raises no low alert, and a history holding only a
    // future sample raises none at all.
    EXPECT_EQ(AlertPolicy::evaluate({{t0, 60 * GB}, {t0 + day, 1}}, settings, std::nullopt, t0), std::nullopt);
    EXPECT_EQ(AlertPolicy::evaluate({{t0 + day, 1}}, settings, std::nullopt, t0), std::nullopt);
}

TEST(SnapshotHistory, DamagedFilesReadAsEmptyAndAreReplaced) {
    TempDir dir;
    const SnapshotStore store(dir.path());
    // In order: a sample without free, an object instead of an array, text that is not JSON, an
    // unreadable date, and a date outside the stored range.
    for (const char* text : {R"([{"date":"2026-03-01T12:00:00Z"}])", R"({"date":1})", "not json",
                             R"([{"date":"yesterday","free":1}])", R"([{"date":"9999-12-31T23:30:00-01:00","free":1}])"}) {
        writeFileAtomically(store.file, text);
        EXPECT_TRUE(store.load().empty()) << text;
    }
    // Adding after a damaged file leaves only the new sample, replacing the damaged contents.
    EXPECT_EQ(store.add({t0, 7}), (std::vector<Snapshot>{{t0, 7}}));
}

TEST(SnapshotHistory, UnwritableFolderThrows) {
    // A folder under /proc cannot be created, so the failure surfaces as an exception instead of a
    // silently lost sample.
    EXPECT_THROW(SnapshotStore("/proc/brindlecap").add({t0, 1}), std::runtime_error);
}

TEST(Growth, PerDay) {
    const Date now = t0;
    // No rate from 47 hours of history, from a loss of only 90 MB a day, from free space that
    // grows, or from no samples at all.
    EXPECT_EQ(Growth::perDay(steady(47.0 / 24, 3e9, now), now), std::nullopt);
    EXPECT_EQ(Growth::perDay(steady(10, 90e6, now), now), std::nullopt);
    EXPECT_EQ(Growth::perDay(steady(10, -3e9, now), now), std::nullopt);
    EXPECT_EQ(Growth::perDay({}, now), std::nullopt);
    const auto loss = Growth::perDay(steady(10, 3e9, now), now);
    ASSERT_TRUE(loss);
    // A steady 3 GB a day over ten days is measured to within a kilobyte.
    EXPECT_NEAR(static_cast<double>(*loss), 3e9, 1e3);
    // Only the last fourteen days count: an old flat stretch does not dilute the rate.
    auto mixed = steady(10, 3e9, now);
    // The extra sample 40 days back holds only 1 byte free.
    mixed.insert(mixed.begin(), {now - 40 * day, 1});
    EXPECT_NEAR(static_cast<double>(*Growth::perDay(mixed, now)), 3e9, 1e3);
    // A clock set back leaves the file out of order: the same samples shuffled give the same rate.
    auto shuffled = steady(10, 3e9, now);
    std::reverse(shuffled.begin(), shuffled.end());
    EXPECT_EQ(Growth::perDay(shuffled, now), loss);
}

TEST(Growth, AddedThisWeekAndFull) {
    const Date now = t0;
    // The week's loss needs a sample about a week old: five days back gives nothing, 6.5 days back
    // gives the drop from 40 GB to 35 GB.
    EXPECT_EQ(Growth::addedThisWeek({{now - 5 * day, 40 * GB}, {now, 35 * GB}}, now), std::nullopt);
    EXPECT_EQ(Growth::addedThisWeek({{now - 6.5 * day, 40 * GB}, {now, 35 * GB}}, now), 5 * GB);
    // Free space that grew over the week counts as nothing added, and a single sample eight days
    // old measures nothing.
    EXPECT_EQ(Growth::addedThisWeek({{now - 6.5 * day, 30 * GB}, {now, 35 * GB}}, now), std::nullopt);
    EXPECT_EQ(Growth::addedThisWeek({{now - 8 * day, 40 * GB}}, now), std::nullopt);
    // Extreme histories saturate instead of overflowing.
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
    // max minus -1 would overflow, so the difference clamps to the largest int64.
    EXPECT_EQ(Growth::addedThisWeek({{now - 6.5 * day, most}, {now, -1}}, now), most);
    // least to 1 is a huge gain in free space, which gives no result.
    EXPECT_EQ(Growth::addedThisWeek({{now - 6.5 * day, least}, {now, 1}}, now), std::nullopt);
    // Free space divided by the daily loss: 10 GB at 1 GB a day is full ten days from now.
    EXPECT_EQ(Growth::full(10 * GB, GB, now), now + 10 * day);
    for (auto rate : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{0}, std::optional<std::int64_t>{-GB}}) {
        EXPECT_EQ(Growth::full(10 * GB, rate, now), std::nullopt);
    }
    // 400 days away is too far ahead to report.
    EXPECT_EQ(Growth::full(400 * GB, GB, now), std::nullopt);
}

TEST(AlertPolicy, Boundaries) {
    const Date now = t0;
    ScanSettings settings;  // 50 GB, 14 days
    const std::vector<Snapshot> nearlyFull{{now, 1}};
    EXPECT_EQ(AlertPolicy::evaluate({}, settings, std::nullopt, now), std::nullopt);
    // The third argument is the time of the last alert: 86399 seconds ago suppresses a new one, a
    // full 86400 allows it.
    EXPECT_EQ(AlertPolicy::evaluate(nearlyFull, settings, now - 86399, now), std::nullopt);
    EXPECT_EQ(AlertPolicy::evaluate(nearlyFull, settings, now - 86400, now), (SpaceAlert{SpaceAlert::Low{1}}));
    // Low means strictly below warnBelowGB gigabytes: one byte under 50 GB alerts, exactly 50 GB
    // does not.
    EXPECT_EQ(AlertPolicy::evaluate({{now, 50 * GB - 1}}, settings, std::nullopt, now),
              (SpaceAlert{SpaceAlert::Low{50 * GB - 1}}));
    EXPECT_EQ(AlertPolicy::evaluate({{now, 50 * GB}}, settings, std::nullopt, now), std::nullopt);

    // A steady loss of 10 GB a day: free space lasting exactly 14 days is no alert, 13.9 days is.
    settings.warnBelowGB = 0;
    // Ten days of losing 10 GB a day, ending with `days` days of space left.
    const auto at = [&](double days) { return steady(10, 10e9, now, static_cast<std::int64_t>(days * 10e9)); };
    const auto fourteen = AlertPolicy::evaluate(at(14), settings, std::nullopt, now);
    EXPECT_EQ(fourteen, std::nullopt);
    const auto soon = AlertPolicy::evaluate(at(13.9), settings, std::nullopt, now);
    ASSERT_TRUE(soon);
    ASSERT_TRUE(std::holds_alternative<SpaceAlert::FullSoon>(soon->value));
    // The projected date lands within a minute of 13.9 days from now.
    EXPECT_NEAR(std::get<SpaceAlert::FullSoon>(soon->value).date, now + 13.9 * day, 60);

    settings.warnBelowGB = std::numeric_limits<int>::max();  // must not overflow
    // Even 10^15 bytes free is below int max gigabytes, so the alert fires only if the conversion
    // to bytes does not wrap in int.
    EXPECT_TRUE(AlertPolicy::evaluate({{now, 1'000'000 * GB}}, settings, std::nullopt, now));
}
