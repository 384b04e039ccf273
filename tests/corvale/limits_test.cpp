/*
 * Tests the usage-limit types: tools and windows parsed from raw names, the id, title and name
 * each Limit derives, and JSON round trips. It also tests Forecast, which projects when a limit's
 * used points reach 100 at a given hourly rate and compares that with the reset time. All times
 * are whole seconds around the fixed noon constant.
 */
#include "corvale/limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

using namespace corvale;

namespace {
constexpr Date noon = 1'765'886'400;  // an arbitrary 12:00 UTC
// Builds a five-hour limit whose reset defaults to a day after noon, late enough that most
// forecasts run out before it.
Limit limit(double used, Date resetsAt = noon + 86400, std::optional<std::string> model = std::nullopt) {
    return Limit{Tool::claude, Limit::Window::fiveHours, std::move(model), used, resetsAt};
}
}  // namespace

TEST(Limits, ToolsWindowsAndNames) {
    EXPECT_EQ(toolFromRaw("claude"), Tool::claude);
    EXPECT_EQ(toolFromRaw("Claude"), std::nullopt);
    EXPECT_EQ(toolFromRaw("codex"), Tool::codex);
    EXPECT_EQ(windowFromRaw("week"), Limit::Window::week);
    EXPECT_EQ(length(Limit::Window::week), 604800);
    // Without a model the id ends in a bare dash; a model is placed between tool and window in
    // both id and name.
    EXPECT_EQ(limit(1).id(), "claude-fiveHours-");
    EXPECT_EQ(limit(1).title(), "Claude");
    EXPECT_EQ(limit(1).name(), "Claude 5h");
    const Limit codex{Tool::codex, Limit::Window::week, "gpt-5", 3, 0};
    EXPECT_EQ(codex.id(), "codex-week-gpt-5");
    EXPECT_EQ(codex.name(), "Codex gpt-5 week");
}

TEST(Limits, JsonRoundTripAndRequiredKeys) {
    const Limit withModel{Tool::codex, Limit::Window::week, "m", 42.5, 1e9};
    EXPECT_EQ(nlohmann::json(withModel).get<Limit>(), withModel);
    // A limit without a model omits the key entirely yet parses back equal. A missing resetsAt or
    // a wrongly cased tool makes parsing throw.
    EXPECT_FALSE(nlohmann::json(limit(1)).contains("model"));
    EXPECT_EQ(nlohmann::json(limit(1)).get<Limit>(), limit(1));
    EXPECT_ANY_THROW((nlohmann::json{{"tool", "claude"}, {"window", "week"}, {"used", 1}}.get<Limit>()));
    EXPECT_ANY_THROW(
        (nlohmann::json{{"tool", "Claude"}, {"window", "week"}, {"used", 1}, {"resetsAt", 0}}.get<Limit>()));
}

TEST(Limits, ForecastRunOut) {
    struct Case {
        double used;
        double rate;
        std::optional<Date> runsOut;
    };
    // 100 used at rate 0 is out at noon already, as is 120. 40 at 20 an hour needs 60 more points,
    // 3 hours, so noon+10,800. A zero, negative or NaN rate below 100 never runs out.
    const Case cases[] = {
        {100, 0, noon},           {120, 5, noon},          {40, 0, std::nullopt},
        {40, 20, noon + 3 * 3600}, {40, -1, std::nullopt}, {40, NAN, std::nullopt},
    };
    for (const auto& c : cases) {
        const Forecast f(limit(c.used), c.rate, noon);
        EXPECT_EQ(f.runsOut, c.runsOut) << c.used << " " << c.rate;
        EXPECT_EQ(f.isEmpty(), c.used >= 100);
    }
    EXPECT_FALSE(Forecast(limit(100), 0, noon).lasts());
    EXPECT_TRUE(Forecast(limit(40), 0, noon).lasts());
    // 60 points at 20/h: out at 15:00; a reset exactly then lasts, running out a second before it does not.
    EXPECT_TRUE(Forecast(limit(40, noon + 3 * 3600), 20, noon).lasts());
    EXPECT_FALSE(Forecast(limit(40, noon + 3 * 3600 + 1), 20, noon).lasts());
}

TEST(Limits, FirstToRunOut) {
    const Forecast lasting(limit(10), 1, noon);
    // late would run out after its reset, so first passes it over and picks usedUp, which is out
    // now.
    const Forecast late(limit(40, noon + 3600, "late"), 20, noon);       // out at 15:00, resets 13:00
    const Forecast tieA(limit(50, noon + 86400, "a"), 10, noon);        // out at 17:00
    const Forecast tieB(limit(50, noon + 86400, "b"), 10, noon);
    const Forecast usedUp(limit(100, noon + 86400, "up"), 0, noon);
    EXPECT_EQ(Forecast::first({}), std::nullopt);
    EXPECT_EQ(Forecast::first({lasting}), std::nullopt);
    // Equal run-out times go to whichever entry comes earlier in the list.
    EXPECT_EQ(Forecast::first({lasting, tieA, tieB}), tieA);
    EXPECT_EQ(Forecast::first({tieB, tieA}), tieB);
    EXPECT_EQ(Forecast::first({late, usedUp}), usedUp);
}

TEST(Limits, Slower) {
    // 50 points left over 4 hours needs 12.5 an hour; against the current 25 that gives 1 −
    // 12.5/25 = 0.5. Over 1 hour it needs 50, giving 1 − 2 = −1, below zero. A target equal to now
    // or a zero rate gives nullopt.
    const Forecast f(limit(50), 25, noon);
    EXPECT_DOUBLE_EQ(*f.slower(noon + 4 * 3600, noon), 0.5);
    EXPECT_EQ(f.slower(noon, noon), std::nullopt);
    EXPECT_EQ(Forecast(limit(50), 0, noon).slower(noon + 3600, noon), std::nullopt);
    EXPECT_LT(*f.slower(noon + 3600, noon), 0);
}
