/*
 * Checks the UsagePlan functions that turn a list of forecasts into what the usage page shows.
 * They set the order of rows in a window, the tools missing from a window, the windows offered,
 * the suggested and large window, and the number of row slots reserved. Each test builds forecasts
 * with usage_kit's forecast at monday1420 and compares ids, which read tool-window-model with an
 * empty model part. The cases pick rates that make a limit idle (rate 0), in use and lasting, or
 * running out before its reset.
 */
#include "pages/usage_plan.h"

#include <gtest/gtest.h>

#include "usage_kit.h"

using namespace brindlecap;
using namespace usagetest;
namespace Plan = brindlecap::UsagePlan;

namespace {

// Collects limit ids in row order so a whole ordering compares in one expectation.
std::vector<std::string> ids(const std::vector<Forecast>& forecasts) {
    std::vector<std::string> out;
    for (const Forecast& forecast : forecasts) out.push_back(forecast.limit.id());
    return out;
}

// Takes the forecast by value and returns a copy naming a model, which adds the model to its id.
Forecast withModel(Forecast forecast, std::string model) {
    forecast.limit.model = std::move(model);
    return forecast;
}

// inFive is exactly the end of a five-hour window from now; inDays is four days on.
constexpr Date inFive = monday1420 + 5 * hour, inDays = monday1420 + 4 * day;

}  // namespace

TEST(UsagePlan, RowOrder) {
    // The one that runs out first, then those in use or used up, then the idle; by id within.
    const std::vector<Forecast> watched{
        forecast(Tool::codex, Window::fiveHours, 10, inFive, 0),                // idle
        forecast(Tool::claude, Window::fiveHours, 10, inFive, 1),               // in use, lasts
        forecast(Tool::codex, Window::week, 100, inDays, 0),                    // used up: out now
        forecast(Tool::claude, Window::week, 50, inDays, 20),                   // runs out in 2.5 h
        withModel(forecast(Tool::claude, Window::week, 5, inDays, 0), "Opus"),  // idle
        withModel(forecast(Tool::claude, Window::fiveHours, 10, inFive, 5), "Opus"),  // in use
    };
    // Week: codex is used up, so it is out now; claude at 20 an hour with 50 left runs out in 2.5
    // hours, well inside four days; Opus is idle.
    EXPECT_EQ(ids(Plan::rows(watched, Window::week)),
              (std::vector<std::string>{"codex-week-", "claude-week-", "claude-week-Opus"}))
        << "the used-up one runs out first (now)";
    // Five hours: both claude limits last (90 left at 1 or 5 an hour is 90 or 18 hours), so they
    // come before the idle codex, ordered by id.
    EXPECT_EQ(ids(Plan::rows(watched, Window::fiveHours)),
              (std::vector<std::string>{"claude-fiveHours-", "claude-fiveHours-Opus",
                                        "codex-fiveHours-"}));
    const std::vector<Forecast> calm{forecast(Tool::codex, Window::week, 10, inDays, 0),
                                     forecast(Tool::claude, Window::week, 10, inDays, 0),
                                     forecast(Tool::codex, Window::week, 100, inDays, 0)};
    // A used-up limit leads even when it is listed last among idle ones.
    EXPECT_EQ(ids(Plan::rows(calm, Window::week)).front(), "codex-week-");
}

TEST(UsagePlan, MissingFiveHourLimits) {
    // Only all-models limits count: Claude's Opus five-hour limit still leaves Claude missing
    // there, and Codex, whose only limit names a model, is missing from neither window.
    const std::vector<Forecast> watched{
        forecast(Tool::claude, Window::week, 10, inDays, 0),
        withModel(forecast(Tool::codex, Window::week, 10, inDays, 0), "gpt"),
        withModel(forecast(Tool::claude, Window::fiveHours, 10, inFive, 0), "Opus"),
    };
    // Claude has its all-models weekly limit and only a model's five-hour limit; Codex has no
    // all-models weekly limit.
    EXPECT_EQ(Plan::missing(watched, Window::fiveHours), (std::vector<Tool>{Tool::claude}));
    EXPECT_TRUE(Plan::missing(watched, Window::week).empty());
    const std::vector<Forecast> both{forecast(Tool::codex, Window::week, 10, inDays, 0),
                                     forecast(Tool::claude, Window::week, 10, inDays, 0)};
    // With two weekly limits and no five-hour one, both tools are missing, listed claude before
    // codex rather than in input order.
    EXPECT_EQ(Plan::missing(both, Window::fiveHours),
              (std::vector<Tool>{Tool::claude, Tool::codex}));
}

TEST(UsagePlan, WindowsAndTheLargeOne) {
    using W = std::optional<Window>;
    const Forecast fiveIdle = forecast(Tool::codex, Window::fiveHours, 10, inFive, 0);
    const Forecast fiveBusy = forecast(Tool::codex, Window::fiveHours, 10, inFive, 2);
    const Forecast weekIdle = forecast(Tool::claude, Window::week, 10, inDays, 0);
    // At 0.5 an hour, four days use 48 of the 90 left, so it lasts.
    const Forecast weekBusy = forecast(Tool::claude, Window::week, 10, inDays, 0.5);  // lasts
    // 95 used at 10 an hour leaves 5 points, out in 30 minutes, long before the reset in four
    // days.
    const Forecast weekOut = forecast(Tool::claude, Window::week, 95, inDays, 10);
    struct Case {
        const char* name;
        std::vector<Forecast> watched;
        std::vector<Window> windows;
        W suggested;
        W chosen, big;
        // reserve is the most rows plus placeholders any offered window needs. For example, one
        // weekly limit gives one row in the week and one placeholder in five hours, so 1.
        int reserve;
    };
    const Case cases[] = {
        {"nothing", {}, {}, std::nullopt, std::nullopt, std::nullopt, 0},
        {"nothing, though a window was chosen",
         {},
         {},
         std::nullopt,
         Window::week,
         std::nullopt,
         0},
        // Only the weekly limit known: the week is large, the five hours show Claude missing.
        // Only Claude's weekly limit known: the five hours show Claude missing; the week is
        // large when it is in use.
        {"weekly only, in use",
         {weekBusy},
         {Window::fiveHours, Window::week},
         Window::week,
         std::nullopt,
         Window::week,
         1},
        {"weekly only, idle",
         {weekIdle},
         {Window::fiveHours, Window::week},
         Window::fiveHours,
         std::nullopt,
         Window::fiveHours,
         1},
        {"one that runs out soon decides",
         {fiveBusy, weekOut},
         {Window::fiveHours, Window::week},
         Window::week,
         std::nullopt,
         Window::week,
         2},
        {"else the first in use",
         {fiveIdle, weekBusy},
         {Window::fiveHours, Window::week},
         Window::week,
         std::nullopt,
         Window::week,
         2},
        {"else the first",
         {fiveIdle, weekIdle},
         {Window::fiveHours, Window::week},
         Window::fiveHours,
         std::nullopt,
         Window::fiveHours,
         2},
        {"the chosen one",
         {fiveIdle, weekIdle},
         {Window::fiveHours, Window::week},
         Window::fiveHours,
         Window::week,
         Window::week,
         2},
        {"a chosen window with nothing falls back",
         {fiveBusy},
         {Window::fiveHours},
         Window::fiveHours,
         Window::week,
         Window::fiveHours,
         1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Plan::windows(c.watched), c.windows) << c.name;
        EXPECT_EQ(Plan::suggested(c.watched), c.suggested) << c.name;
        // big takes chosen only when it is among the windows. Otherwise it falls back to
        // suggested, and to nothing when there are no windows.
        EXPECT_EQ(Plan::big(c.watched, c.chosen), c.big) << c.name;
        EXPECT_EQ(Plan::reserve(c.watched), c.reserve) << c.name;
    }
}

TEST(UsagePlan, ReserveCountsRowsAndPlaceholders) {
    // Two weekly limits and no five-hour one: two placeholders against two rows.
    const std::vector<Forecast> watched{
        forecast(Tool::claude, Window::week, 10, inDays, 0),
        forecast(Tool::codex, Window::week, 10, inDays, 0),
        withModel(forecast(Tool::claude, Window::week, 10, inDays, 0), "Opus")};
    // The week holds three rows and the five hours two placeholders, so the larger count, 3, is
    // the reserve.
    EXPECT_EQ(Plan::reserve(watched), 3);
    // Five hours has Claude's row and Codex's placeholder; the week has Codex's row and Claude's
    // placeholder; both come to 2.
    const std::vector<Forecast> fives{forecast(Tool::claude, Window::fiveHours, 10, inFive, 0),
                                      forecast(Tool::codex, Window::week, 10, inDays, 0)};
    EXPECT_EQ(Plan::reserve(fives), 2) << "Claude's row and Codex's placeholder";
}
