#include "pages/usage_axis.h"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "kit/print.h"
#include "usage_kit.h"

using namespace brindlecap;
using namespace usagetest;
using namespace Qt::StringLiterals;

namespace {

std::vector<Date> dates(const std::vector<Tick>& ticks) {
    std::vector<Date> out;
    for (const Tick& tick : ticks) out.push_back(tick.date);
    return out;
}

}  // namespace

TEST(UsageAxis, Spans) {
    struct Case {
        Window window;
        std::vector<double> resetsIn;  // seconds after now, one forecast each
        double span;
    };
    const Case cases[] = {
        {Window::fiveHours, {10 * minute}, 18000},
        {Window::fiveHours, {}, 18000},
        {Window::week, {}, 172800},
        {Window::week, {1 * day}, 172800},
        {Window::week, {4 * day}, 4.6 * day},
        {Window::week, {1 * day, 4 * day, 2 * day}, 4.6 * day},
        {Window::week, {6.5 * day}, 604800},
    };
    for (const Case& c : cases) {
        std::vector<Forecast> forecasts;
        for (double in : c.resetsIn)
            forecasts.push_back(forecast(Tool::claude, c.window, 10, monday1420 + in, 0));
        EXPECT_NEAR(span(c.window, forecasts, monday1420), c.span, 1e-6);
    }
}

TEST(UsageAxis, Reach) {
    struct Case {
        Window window;
        double span;
        QString reach;
    };
    const Case cases[] = {
        {Window::fiveHours, 18000, u"next 5 hours"_s},
        {Window::fiveHours, 604800, u"next 5 hours"_s},
        {Window::week, 172800, u"next 2 days"_s},
        {Window::week, 4.6 * day, u"next 5 days"_s},
        {Window::week, 2.5 * day, u"next 3 days"_s},
        {Window::week, 604800, u"next 7 days"_s},
    };
    for (const Case& c : cases) EXPECT_EQ(reach(c.window, c.span), c.reach) << c.span;
}

// Ticks step absolute time through the tz database: full hours and midnights as each zone's
// clock shows them, across daylight-saving changes and in zones half and three quarters of an
// hour off.
TEST(UsageAxis, TicksFollowTheZonesClock) {
    struct Case {
        const char* zone;
        Window window;
        const char* start;  // UTC
        double span;
        std::vector<const char*> ticks;  // UTC
    };
    const Case cases[] = {
        // 14:20 in New York: 15:00 to 19:00 (19:00 is before 19:20).
        {"America/New_York",
         Window::fiveHours,
         "2025-06-02 18:20",
         18000,
         {"2025-06-02 19:00", "2025-06-02 20:00", "2025-06-02 21:00", "2025-06-02 22:00",
          "2025-06-02 23:00"}},
        // Exactly 15:00: the first tick is 16:00.
        {"America/New_York",
         Window::fiveHours,
         "2025-06-02 19:00",
         18000,
         {"2025-06-02 20:00", "2025-06-02 21:00", "2025-06-02 22:00", "2025-06-02 23:00"}},
        // Spring forward: 02:00 does not exist; 01:00 EST then 03:00 EDT, an hour apart.
        {"America/New_York",
         Window::fiveHours,
         "2025-03-09 05:20",
         18000,
         {"2025-03-09 06:00", "2025-03-09 07:00", "2025-03-09 08:00", "2025-03-09 09:00",
          "2025-03-09 10:00"}},
        // Fall back: 01:00 comes twice and counts once, so 01:00 EDT and 02:00 EST are two
        // hours apart.
        {"America/New_York",
         Window::fiveHours,
         "2025-11-02 04:20",
         18000,
         {"2025-11-02 05:00", "2025-11-02 07:00", "2025-11-02 08:00", "2025-11-02 09:00"}},
        // India, half an hour off: 14:20 there, full hours at half past in UTC.
        {"Asia/Kolkata",
         Window::fiveHours,
         "2025-06-02 08:50",
         18000,
         {"2025-06-02 09:30", "2025-06-02 10:30", "2025-06-02 11:30", "2025-06-02 12:30",
          "2025-06-02 13:30"}},
        // Nepal, three quarters of an hour off.
        {"Asia/Kathmandu",
         Window::fiveHours,
         "2025-06-02 08:35",
         18000,
         {"2025-06-02 09:15", "2025-06-02 10:15", "2025-06-02 11:15", "2025-06-02 12:15",
          "2025-06-02 13:15"}},
        // Lord Howe turns back half an hour at 02:00: 01:00, then 02:00 ninety minutes later.
        {"Australia/Lord_Howe",
         Window::fiveHours,
         "2025-04-05 13:20",
         18000,
         {"2025-04-05 14:00", "2025-04-05 15:30", "2025-04-05 16:30", "2025-04-05 17:30"}},
        // Midnights across spring forward: 23 hours between the 9th and the 10th.
        {"America/New_York",
         Window::week,
         "2025-03-07 17:00",
         4 * day,
         {"2025-03-08 05:00", "2025-03-09 05:00", "2025-03-10 04:00", "2025-03-11 04:00"}},
        // Santiago skips its midnight: the day starts at 01:00.
        {"America/Santiago",
         Window::week,
         "2024-09-07 12:00",
         2 * day,
         {"2024-09-08 04:00", "2024-09-09 03:00"}},
        // Havana repeats its first hour: the first midnight counts.
        {"America/Havana",
         Window::week,
         "2024-11-02 12:00",
         2 * day,
         {"2024-11-03 04:00", "2024-11-04 05:00"}},
    };
    const auto utc = [](const char* text) {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0;
        std::sscanf(text, "%d-%d-%d %d:%d", &y, &mo, &d, &h, &mi);
        const date::sys_days day = date::year{y} / unsigned(mo) / unsigned(d);
        return Date(day.time_since_epoch().count()) * 86400 + h * 3600 + mi * 60;
    };
    for (const Case& c : cases) {
        const Date now = utc(c.start);
        const auto got = ticks(c.window, c.span, now, *date::locate_zone(c.zone));
        std::vector<Date> expected;
        for (const char* tick : c.ticks) expected.push_back(utc(tick));
        EXPECT_EQ(dates(got), expected) << c.zone << " " << c.start;
        for (const Tick& tick : got) {
            EXPECT_DOUBLE_EQ(tick.at, (tick.date - now) / c.span);
            EXPECT_GE(tick.at, 0);
            EXPECT_LT(tick.at, 1);
        }
    }
}

TEST(UsageAxis, TicksOfNoAxisAreNone) {
    const auto& zone = *date::locate_zone("Europe/Paris");
    for (double bad : {0.0, -18000.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_TRUE(ticks(Window::fiveHours, bad, monday1420, zone).empty()) << bad;
    EXPECT_TRUE(ticks(Window::week, 18000, std::nan(""), zone).empty());
    EXPECT_TRUE(ticks(Window::week, 18000, 1e300, zone).empty());
    EXPECT_LE(ticks(Window::fiveHours, 1e300, monday1420, zone).size(), 1000u);
}

TEST(UsageAxis, TicksUseTheWordingsZone) {
    brindlecap::Wording::useLocale("en_US", "Asia/Kathmandu");
    ASSERT_NE(userZone(), nullptr);
    EXPECT_EQ(userZone()->name(), "Asia/Kathmandu");
    EXPECT_EQ(ticks(Window::fiveHours, 18000, 1748853300),
              ticks(Window::fiveHours, 18000, 1748853300, *date::locate_zone("Asia/Kathmandu")));
    const Pinned pinned;
    EXPECT_EQ(userZone()->name(), "America/New_York");
}

TEST(UsageAxis, UsedTextIsNeverCapped) {
    const Pinned pinned;
    EXPECT_EQ(usedText(forecast(Tool::claude, Window::week, 42.4, monday1420 + day, 0)), u"42%"_s);
    EXPECT_EQ(usedText(forecast(Tool::claude, Window::week, 104, monday1420 + day, 0)), u"104%"_s);
    EXPECT_EQ(usedText(forecast(Tool::claude, Window::week, 0, monday1420 + day, 0)), u"0%"_s);
}

// The four cases of a limit, in the order their rules apply, with now at 14:20 on a Monday.
TEST(UsageAxis, CaptionsSentencesAndCalm) {
    const Pinned pinned;
    const Date reset = monday1420 + 4 * hour + 40 * minute;  // 19:00
    struct Case {
        const char* name;
        Forecast forecast;
        bool calm;
        QString caption, spoken;
    };
    const Case cases[] = {
        {"used up, idle", forecast(Tool::claude, Window::fiveHours, 100, reset, 0), false,
         us(u"out now, back 7:00_PM"), us(u"Out now. Back at 7:00_PM, in 4 hours, 40 minutes.")},
        {"idle", forecast(Tool::claude, Window::fiveHours, 30, reset, 0), true,
         us(u"not in use now, resets 7:00_PM"), us(u"Not in use now. Resets at 7:00_PM.")},
        {"lasts", forecast(Tool::codex, Window::fiveHours, 30, reset, 10), true,
         us(u"lasts until the reset at 7:00_PM"), us(u"Lasts until the reset, at 7:00_PM.")},
        // 60 points left at 30 an hour: out at 16:20, 2 h 40 min before the reset.
        {"runs out", forecast(Tool::codex, Window::fiveHours, 40, reset, 30), false,
         us(u"out 4:20_PM, back 7:00_PM"),
         us(u"Runs out at 4:20_PM, in 2 hours. Back at 7:00_PM, so 2 hours, 40 minutes "
            u"without.")},
        // On a later day the clock names the weekday.
        {"week", forecast(Tool::claude, Window::week, 90, monday1420 + 3 * day, 1), false,
         us(u"out Tue 12:20_AM, back Thu 2:20_PM"),
         us(u"Runs out Tuesday at 12:20_AM, in 10 hours. Back Thursday at 2:20_PM, so 2 days "
            u"without.")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isCalm(c.forecast), c.calm) << c.name;
        EXPECT_EQ(caption(c.forecast, monday1420), c.caption) << c.name;
        EXPECT_EQ(spoken(c.forecast, monday1420), c.spoken) << c.name;
    }
    // A limit used up is never calm, whatever its rate.
    EXPECT_FALSE(isCalm(forecast(Tool::claude, Window::week, 120, reset, 5)));
}
