/*
 * Tests ClaudeLimits in layers. resetDate turns the reset text of a usage report into an absolute
 * date, given now and a zone. parse splits a report into lines and turns each accepted line into a
 * Limit, with its reset found through resetDate. read runs the claude command through FakeTools,
 * takes the JSON "result" string and parses it, and gives nothing on any bad answer. The helpers
 * build dates from wall-clock times in named zones with the date library. The last test checks
 * that localZone follows the TZ variable.
 */
#include "corvale/claude_limits.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "corvale/paths.h"
#include "corvale/shell.h"
#include "corvale/spending.h"
#include "kit/fake_tools.h"
#include "process_probe.h"

using namespace corvale;
using namespace date::literals;
using testkit::FakeTools;

namespace {

// date::locate_zone throws on a name it does not know, so every zone named in these cases must
// exist.
const date::time_zone* zone(const char* name) { return date::locate_zone(name); }

// A wall-clock time in a zone (the earlier one of a repeated hour).
Date at(const char* zoneName, date::year_month_day day, int hour, int minute = 0) {
    const auto local = date::local_days{day} + std::chrono::hours{hour} + std::chrono::minutes{minute};
    // Wall-clock days plus hours and minutes form a local time, and choose::earliest picks the
    // first of two instants when the hour repeats.
    return static_cast<Date>(
        zone(zoneName)->to_sys(local, date::choose::earliest).time_since_epoch().count());
}

// With "UTC" as the zone, each wall-clock time is exactly one instant.
Date utc(date::year_month_day day, int hour, int minute = 0) { return at("UTC", day, hour, minute); }


// The argument list the usage read is expected to pass to claude: a one-shot "/usage" prompt, JSON
// output, an empty tool list, no saved session and all hooks off. The first read test registers
// its answer with this list.
const std::vector<std::string> usageArgs{"-p",
                                         "/usage",
                                         "--output-format",
                                         "json",
                                         "--strict-mcp-config",
                                         "--allowed-tools",
                                         "",
                                         "--no-session-persistence",
                                         "--settings",
                                         R"({"disableAllHooks":true})"};

}  // namespace

TEST(ClaudeResetDate, ClockTimesAndDates) {
    struct Case {
        const char* text;
        const char* zone;  // the system zone handed in
        Date now;
        std::optional<Date> expected;
    };
    const auto day = 2025_y / date::March / 10;
    const Date morning = utc(day, 10);
    // With now at 10:00, "3pm" is today at 15:00. From 16:00, or from exactly 15:00, it is
    // tomorrow, because the result must lie after now. "12am" means the next midnight and "12pm"
    // means noon. A zone in parentheses overrides the system zone. An unknown name, or text that
    // looks like a path, falls back to the given zone.
    const Case cases[] = {
        {"3pm", "UTC", morning, utc(day, 15)},
        {"3pm", "UTC", utc(day, 16), utc(2025_y / 3 / 11, 15)},
        {"3pm", "UTC", utc(day, 15), utc(2025_y / 3 / 11, 15)},  // strictly after now
        {"3:05pm", "UTC", morning, utc(day, 15, 5)},
        {"12am", "UTC", morning, utc(2025_y / 3 / 11, 0)},
        {"12pm", "UTC", morning, utc(day, 12)},
        {"11am", "UTC", morning, utc(day, 11)},
        {"3 pm", "UTC", morning, utc(day, 15)},
        {"3\u00A0pm", "UTC", morning, utc(day, 15)},
        {"3\u202Fpm", "UTC", morning, utc(day, 15)},
        {"3  pm", "UTC", morning, std::nullopt},  // one space at most
        {"3PM", "UTC", morning, std::nullopt},
        {"in a while", "UTC", morning, std::nullopt},
        {"", "UTC", morning, std::nullopt},
        {"3:75pm", "UTC", morning, std::nullopt},
        {"123pm", "UTC", morning, utc(day, 23)},  // the leftmost match that works: "23pm"
        {"3pm", "Europe/Berlin", morning, at("Europe/Berlin", day, 15)},
        {"3pm (Asia/Tokyo)", "Europe/Berlin", morning, at("Asia/Tokyo", 2025_y / 3 / 11, 15)},
        {"3pm (UTC)", "Europe/Berlin", morning, utc(day, 15)},
        {"3pm (Mars/Olympus)", "Europe/Berlin", morning, at("Europe/Berlin", day, 15)},
        {"3pm (../../etc/passwd)", "UTC", morning, utc(day, 15)},
        // Dated resets, in the year of now unless that lies more than a day ago.
        {"Jan 5 at 3pm (Europe/Berlin)", "UTC", morning, at("Europe/Berlin", 2026_y / 1 / 5, 15)},
        {"Jan 5 at 3pm (Europe/Berlin)", "UTC", utc(2025_y / 1 / 2, 9), at("Europe/Berlin", 2025_y / 1 / 5, 15)},
        {"Mar 12, 9:30am", "UTC", morning, utc(2025_y / 3 / 12, 9, 30)},
        {"Mar 12, at 9am", "UTC", morning, utc(2025_y / 3 / 12, 9)},
        {"Mar 12 9am", "UTC", morning, utc(2025_y / 3 / 11, 9)},  // no separator: the clock alone
        {"Jan 1 at 2am", "UTC", utc(2025_y / 12 / 30, 10), utc(2026_y / 1 / 1, 2)},
        {"Dec 29 at 11pm", "UTC", utc(2025_y / 12 / 30, 10), utc(2025_y / 12 / 29, 23)},
        {"Dec 28 at 11pm", "UTC", utc(2025_y / 12 / 30, 10), utc(2026_y / 12 / 28, 23)},
        {"jan 5 at 3pm", "UTC", morning, utc(day, 15)},
        {"Sept 5 at 3pm", "UTC", morning, utc(day, 15)},
        {"Foo 5 at 3pm", "UTC", morning, std::nullopt},
        {"Feb 30 at 3pm", "UTC", morning, std::nullopt},
        {"Jan 0 at 3pm", "UTC", morning, std::nullopt},
        // The year of now is the year in the reset's zone: New Year has come in Auckland.
        {"Jan 5 at 3pm", "Pacific/Auckland", utc(2025_y / 12 / 31, 12), at("Pacific/Auckland", 2026_y / 1 / 5, 15)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.zone);
        // SCOPED_TRACE prints the text and the zone with any failure, so one bad case can be found
        // among many.
        EXPECT_EQ(ClaudeLimits::resetDate(c.text, c.now, zone(c.zone)), c.expected);
    }
}

TEST(ClaudeResetDate, DaylightSavingGapsAndRepeats) {
    const char* york = "America/New_York";
    const auto spring = 2025_y / date::March / 9;   // 2:00-3:00 is skipped
    const auto autumn = 2025_y / date::November / 2;  // 1:00-2:00 happens twice
    const Date springMidnight = at(york, spring, 0);
    const Date gapEnd = at(york, spring, 3);
    // 2:30 does not exist on the spring day, and the answer is 3:00, the end of the gap.
    EXPECT_EQ(ClaudeLimits::resetDate("2:30am", springMidnight, zone(york)), gapEnd);
    EXPECT_EQ(ClaudeLimits::resetDate("Mar 9 at 2:30am", springMidnight, zone(york)), gapEnd);

    // 1:30 EDT (UTC−4) is 5:30 UTC and 1:30 EST (UTC−5) is 6:30 UTC.
    const Date firstOneThirty = utc(autumn, 5, 30);  // 1:30 EDT
    const Date secondOneThirty = utc(autumn, 6, 30);  // 1:30 EST
    EXPECT_EQ(ClaudeLimits::resetDate("1:30am", at(york, autumn, 0), zone(york)), firstOneThirty);
    EXPECT_EQ(ClaudeLimits::resetDate("Nov 2 at 1:30am", at(york, autumn, 0), zone(york)), firstOneThirty);
    // Between the two, the clock still shows 1:30 once more.
    EXPECT_EQ(ClaudeLimits::resetDate("1:30am", utc(autumn, 5, 45), zone(york)), secondOneThirty);
    EXPECT_EQ(ClaudeLimits::resetDate("4am", at(york, autumn, 0), zone(york)), at(york, autumn, 4));
}

TEST(ClaudeResetDate, NoZoneGivesNone) {
    // Without a zone, a bare clock time has no meaning, but a zone named in the text still gives
    // an answer.
    EXPECT_EQ(ClaudeLimits::resetDate("3pm", utc(2025_y / 3 / 10, 10), nullptr), std::nullopt);
    EXPECT_EQ(ClaudeLimits::resetDate("3pm (UTC)", utc(2025_y / 3 / 10, 10), nullptr),
              utc(2025_y / 3 / 10, 15));
}

TEST(ClaudeParse, ReportLines) {
    struct Case {
        std::string line;
        std::optional<Limit> expected;
    };
    const auto day = 2025_y / date::March / 10;
    const Date now = utc(day, 10);
    const Date threePm = utc(day, 15);
    const Date berlinJan5 = at("Europe/Berlin", 2026_y / 1 / 5, 15);
    const auto five = Limit::Window::fiveHours;
    const auto week = Limit::Window::week;
    const auto limit = [](Limit::Window w, std::optional<std::string> model, double used, Date reset) {
        return Limit{Tool::claude, w, std::move(model), used, reset};
    };
    // A model week at 0% is dropped, while the all-models week at 0% is kept. "only" and "all
    // models" are matched in any case, and extra spaces are removed. Use above 100% and "5." are
    // accepted. Leading whitespace, including a no-break space, is trimmed. Reset minutes round to
    // the nearest five: :31 and :32 go to :30, :33 goes to :35. A trailing "\r" is allowed, but
    // text after it is not. The label is case-sensitive.
    const Case cases[] = {
        {"Current session: 12% used · resets 3pm", limit(five, {}, 12, threePm)},
        {"Current week (all models): 45.5% used, resets Jan 5 at 3pm (Europe/Berlin)",
         limit(week, {}, 45.5, berlinJan5)},
        {"Current week (ALL Models): 1% used · resets 3pm", limit(week, {}, 1, threePm)},
        {"Current week (Opus): 0% used, resets Jan 5 at 3pm (Europe/Berlin)", std::nullopt},
        {"Current week (Opus): 3% used, resets Jan 5 at 3pm (Europe/Berlin)", limit(week, "Opus", 3, berlinJan5)},
        {"Current week (Sonnet 4.5): 7% used · resets 3pm\r", limit(week, "Sonnet 4.5", 7, threePm)},
        // "only" and "all models" are words of the label: the filter is the family it names.
        {"Current week (Sonnet only): 30% used · resets Dec 20 at 3:25pm (UTC)",
         limit(week, "Sonnet", 30, utc(2025_y / 12 / 20, 15, 25))},
        {"Current week (Sonnet only): 0% used · resets 3pm", std::nullopt},
        {"Current week (Opus 4.5  ONLY): 2% used · resets 3pm", limit(week, "Opus 4.5", 2, threePm)},
        {"Current week (all models only): 2% used · resets 3pm", limit(week, {}, 2, threePm)},
        {"Current week (only): 2% used · resets 3pm", limit(week, {}, 2, threePm)},
        {"Current week (Sonnetonly): 2% used · resets 3pm", limit(week, "Sonnetonly", 2, threePm)},
        {"Current week (no\u00A0break): 7% used · resets 3pm", limit(week, "no\u00A0break", 7, threePm)},
        {"Current week (all models): 0% used · resets 3pm", limit(week, {}, 0, threePm)},
        {"Current session: 150% used · resets 3pm", limit(five, {}, 150, threePm)},
        {"Current session: 5.% used · resets 3pm", limit(five, {}, 5, threePm)},
        {"  \t\u00A0Current session: 2% used resets 3pm", limit(five, {}, 2, threePm)},
        {"Current session: 2% used · resets 3:31pm", limit(five, {}, 2, utc(day, 15, 30))},
        {"Current session: 2% used · resets 3:33pm", limit(five, {}, 2, utc(day, 15, 35))},
        {"Current session: 2% used · resets 3:32pm", limit(five, {}, 2, utc(day, 15, 30))},
        {"Current session: 2% used · resets resets 3pm", limit(five, {}, 2, threePm)},
        {"Current session: 2% used · resets 3\u202Fpm", limit(five, {}, 2, threePm)},
        {"Current session: 1.2.3% used · resets 3pm", std::nullopt},
        {"Current session: .% used · resets 3pm", std::nullopt},
        {"Current session: 12% used", std::nullopt},
        {"Current session: 12% used · resets ", std::nullopt},
        {"Current session: 12% used · resets soon", std::nullopt},
        {"Current session: 12 % used · resets 3pm", std::nullopt},
        {"Current session (Opus) : 12% used · resets 3pm", std::nullopt},
        {"Current\u00A0session: 12% used · resets 3pm", std::nullopt},
        {"current session: 12% used · resets 3pm", std::nullopt},
        {"Current month: 12% used · resets 3pm", std::nullopt},
        {"Session: 12% used · resets 3pm", std::nullopt},
        {"Current session: 12% used · resets 3pm\r2", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto limits = ClaudeLimits::parse(c.line, now, zone("UTC"));
        if (c.expected) {
            ASSERT_EQ(limits.size(), 1u);
            EXPECT_EQ(limits[0], *c.expected);
        } else {
            EXPECT_TRUE(limits.empty());
        }
    }
}

TEST(ClaudeParse, WholeReportInLineOrder) {
    const Date now = utc(2025_y / 3 / 10, 10);
    // "Mar 14 at 9am" names no zone, so the UTC zone passed in applies. The Opus line at 0% is
    // dropped, which leaves three limits in line order.
    const std::string report =
        "Usage\n\n  Current session: 12% used · resets 3pm\n"
        "Current week (all models): 40% used · resets Mar 14 at 9am\n\n"
        "Current week (Opus): 0% used · resets Mar 14 at 9am\n"
        "Current week (Sonnet only): 30% used · resets Mar 14 at 9am (UTC)\nExtra usage: off";
    const auto limits = ClaudeLimits::parse(report, now, zone("UTC"));
    ASSERT_EQ(limits.size(), 3u);
    EXPECT_EQ(limits[0].id(), "claude-fiveHours-");
    EXPECT_EQ(limits[1].id(), "claude-week-");
    EXPECT_EQ(limits[2].id(), "claude-week-Sonnet");
    EXPECT_EQ(limits[2].name(), "Claude Sonnet week");
    EXPECT_EQ(limits[2].resetsAt, utc(2025_y / 3 / 14, 9));
    // Its filter takes the Sonnet spend and only that, so it is forecast while Sonnet is in use.
    const Spending spent({{"claude-sonnet-4-5-20250929", 3}, {"claude-opus-4-5", 5}}, now - 60);
    EXPECT_DOUBLE_EQ(spent.total(Tool::claude, now - 3600, now, limits[2].model), 3);
    EXPECT_GT(spent.rate(limits[2], 3600, now), 0);
    EXPECT_TRUE(ClaudeLimits::parse("", now, zone("UTC")).empty());
    // A long line with a parenthesis that never closes is handled without trouble.
    EXPECT_TRUE(ClaudeLimits::parse("Current week (" + std::string(1'000'000, 'x'), now, zone("UTC")).empty());
    EXPECT_EQ(ClaudeLimits::resetDate("3pm (" + std::string(1'000'000, 'x'), now, zone("UTC")),
              utc(2025_y / 3 / 10, 15));
}

TEST(ClaudeRead, RunsTheUsageCommandInTheDataFolder) {
    FakeTools fakes;
    // The data folder is removed first, so the check below shows that read creates it.
    std::filesystem::remove_all(appDataFolder());
    fakes.answer("claude", usageArgs,
                 R"({"type":"result","result":"Current session: 12% used · resets 3pm (UTC)\n"})");
    const Date now = utc(2025_y / 3 / 10, 10);
    const auto limits = ClaudeLimits::read(now, zone("Europe/Berlin"));
    ASSERT_TRUE(limits);
    EXPECT_EQ(*limits, (std::vector<Limit>{{Tool::claude, Limit::Window::fiveHours, {}, 12, utc(2025_y / 3 / 10, 15)}}));
    EXPECT_TRUE(std::filesystem::is_directory(appDataFolder()));

    FakeTools where;
    where.script("claude", R"(pwd > "$FAKE_DIR/cwd"; echo '{"result":""}')");
    // A successful call whose result is an empty string gives an empty list, not nothing. The fake
    // writes its working folder to a file so the test can read it.
    EXPECT_EQ(ClaudeLimits::read(now, zone("UTC")), std::vector<Limit>{});
    std::ifstream cwd(where.folder() / "cwd");
    std::string folder;
    std::getline(cwd, folder);
    EXPECT_EQ(folder, appDataFolder().string());
}

TEST(ClaudeRead, BadAnswersGiveNone) {
    struct Case {
        const char* name;
        std::string body;
    };
    // Each case breaks one step: the exit status, JSON over the whole output, an object, a
    // "result" member that is a string, a normal exit, or valid UTF-8. Any of these gives nothing.
    const Case cases[] = {
        {"non-zero exit", R"(echo '{"result":"Current session: 1% used · resets 3pm"}'; exit 1)"},
        {"not JSON", "echo 'Current session: 1% used · resets 3pm'"},
        {"JSON after a warning", R"(echo 'warning'; echo '{"result":""}')"},
        {"not an object", R"(echo '["result"]')"},
        {"no result", R"(echo '{"is_error":true}')"},
        {"result is a number", R"(echo '{"result":12}')"},
        {"result is null", R"(echo '{"result":null}')"},
        {"killed by a signal", R"(kill -9 $$)"},
        {"invalid UTF-8", R"(printf '{"result":"\xff"}')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTools fakes;
        fakes.script("claude", c.body);
        EXPECT_EQ(ClaudeLimits::read(currentDate(), zone("UTC")), std::nullopt);
    }
}

TEST(ClaudeRead, ReplySplitAcrossWrites) {
    FakeTools fakes;
    // The reply is written in two parts 0.3 seconds apart, so read must collect the output until
    // the end, not stop after the first read.
    fakes.script("claude", R"(printf '{"resu'; sleep 0.3; printf 'lt":"Current session: 4%% used · resets 3pm"}\n')");
    const auto limits = ClaudeLimits::read(utc(2025_y / 3 / 10, 10), zone("UTC"));
    ASSERT_TRUE(limits);
    ASSERT_EQ(limits->size(), 1u);
    EXPECT_EQ((*limits)[0].used, 4);
}

TEST(ClaudeRead, MissingCommandGivesNone) {
    const auto saved = Shell::discoveredPath();
    // An empty search path makes claude impossible to find; the saved path is put back afterward.
    Shell::overrideDiscoveredPath({});
    EXPECT_EQ(ClaudeLimits::read(currentDate(), zone("UTC")), std::nullopt);
    Shell::overrideDiscoveredPath(saved);
}

TEST(ClaudeRead, SilentToolIgnoringTermEndsAtTheTimeOut) {
    FakeTools fakes;
    // The fake ignores SIGTERM and leaves a grandchild sleeping, so only the time-out and a kill
    // can end the read.
    fakes.script("claude", R"(trap '' TERM; sleep 300 & echo $! > "$FAKE_DIR/child"; wait; wait)");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ClaudeLimits::read(currentDate(), zone("UTC")), std::nullopt);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, std::chrono::seconds(59));
    // The read takes at least 59 and less than 80 seconds, which places the time-out at about one
    // minute.
    EXPECT_LT(took, std::chrono::seconds(60 + 20));
    pid_t child = 0;
    std::ifstream(fakes.folder() / "child") >> child;
    ASSERT_GT(child, 0);
    // The grandchild's pid, written by the fake, must be gone too, so the kill reaches more than
    // the direct child.
    EXPECT_FALSE(probe::running(child)) << "the tool's child outlived the read";
}

TEST(LocalZone, FollowsTzWhenItNamesAZone) {
    const char* saved = std::getenv("TZ");
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("TZ", "Asia/Tokyo", 1);
    ASSERT_TRUE(localZone());
    EXPECT_EQ(localZone()->name(), "Asia/Tokyo");
    ::setenv("TZ", ":Europe/Berlin", 1);
    EXPECT_EQ(localZone()->name(), "Europe/Berlin");
    ::setenv("TZ", "CET-1CEST", 1);  // a rule, not a name: the machine's zone
    EXPECT_TRUE(localZone());
    // TZ is put back or unset so later tests see the zone they started with.
    if (previous) {
        ::setenv("TZ", previous->c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
}
