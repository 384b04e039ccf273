/*
 * Tests LimitRowFacts, which turns one forecast, the axis span, an optional hover fraction, an
 * optional tried date and the current time into a bar's end, the dates its arrow keys reach, and
 * its texts. Each test builds a value with facts() and checks one group of results. The four
 * shared forecasts cover a limit that runs out before its reset, an idle one, a used-up one and
 * one that lasts. Steps and tried dates are seconds from now, or dates clamped into the window.
 */
#include "pages/limit_row_facts.h"

#include <gtest/gtest.h>

#include "kit/print.h"
#include "usage_kit.h"

using namespace brindlecap;
using namespace usagetest;
using namespace Qt::StringLiterals;

namespace {

constexpr Date reset = monday1420 + 4 * hour + 40 * minute;  // 19:00
constexpr double fiveHours = 18000;

LimitRowFacts facts(const Forecast& forecast, std::optional<double> hover = std::nullopt,
                    std::optional<Date> tried = std::nullopt, double span = fiveHours) {
    // Positional aggregate: forecast, span, hover, tried, now; the current time is always
    // monday1420.
    return {forecast, span, hover, tried, monday1420};
}

// 40 used at 30 an hour: out at 16:20, before the 19:00 reset.
const Forecast early = forecast(Tool::codex, Window::fiveHours, 40, reset, 30);
const Forecast idle = forecast(Tool::claude, Window::fiveHours, 25, reset, 0);
const Forecast usedUp = forecast(Tool::claude, Window::fiveHours, 100, reset, 0);
const Forecast lasting = forecast(Tool::claude, Window::fiveHours, 20, reset, 5);

}  // namespace

TEST(LimitRowFacts, EndAndWhoCanBeTried) {
    struct Case {
        const char* name;
        Forecast forecast;
        Date end;
        bool tryable;
    };
    const Case cases[] = {
        {"runs out early", early, monday1420 + 2 * hour, true},
        {"idle: its reset", idle, reset, false},
        {"used up: now", usedUp, monday1420, false},
        {"lasts: its reset", lasting, reset, false},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(facts(c.forecast).end(), c.end) << c.name;
        EXPECT_EQ(facts(c.forecast).runsOutEarly(), c.tryable) << c.name;
    }
    // A tried date replaces the forecast's own end, even one earlier than the reset.
    EXPECT_DOUBLE_EQ(facts(early, {}, reset - hour).end(), reset - hour) << "tried";
    // A window that has already reset cannot be tried, though its forecast still says early.
    LimitRowFacts stale = facts(early);
    // One minute past the 19:00 reset, so the window has already renewed while the forecast's
    // run-out still falls before resetsAt.
    stale.now = reset + minute;
    EXPECT_FALSE(stale.runsOutEarly());
}

TEST(LimitRowFacts, TriedDatesStayBetweenThreePercentAndTheReset) {
    const LimitRowFacts row = facts(early);
    struct Case {
        double offset;
        Date tried;
    };
    // Offsets are seconds from now; the lower bound is 0.03 × 18,000 = 540 s, and NaN or negative
    // offsets land on it too.
    const Case cases[] = {
        {-5000, monday1420 + 540},  // left of the bar: 3 % of five hours, nine minutes
        {0, monday1420 + 540},
        {std::nan(""), monday1420 + 540},
        {3 * hour, monday1420 + 3 * hour},
        {10 * hour, reset},  // past the reset: the reset
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(row.triedDate(c.offset), c.tried) << c.offset;
    // A reset closer than 3 % of the axis is the tried date itself.
    const LimitRowFacts soon =
        facts(forecast(Tool::codex, Window::fiveHours, 99, monday1420 + 300, 30));
    // The reset is 300 s away, under the 540 s floor, so the reset wins over the floor.
    EXPECT_DOUBLE_EQ(soon.triedDate(0), monday1420 + 300);
}

TEST(LimitRowFacts, ArrowStepsAreAThirtiethOfTheAxis) {
    const Pinned pinned;
    // A step is 18,000 / 30 = 600 s, taken from the end at 2 h.
    EXPECT_DOUBLE_EQ(facts(early).stepped(true), 2 * hour + 600);
    EXPECT_DOUBLE_EQ(facts(early).stepped(false), 2 * hour - 600);
    EXPECT_DOUBLE_EQ(facts(early, {}, monday1420 + hour).stepped(true), hour + 600);
    const Forecast weekly = forecast(Tool::codex, Window::week, 40, monday1420 + 5 * day, 1);
    // Weekly: 60 left at 1 an hour ends at 60 h, and a step is 6 days / 30 = 4.8 h.
    EXPECT_DOUBLE_EQ(facts(weekly, {}, {}, 6 * day).stepped(true), 60 * hour + 6 * day / 30);

    // Repeated right steps stop at the reset, left steps at 3 % of the axis.
    LimitRowFacts row = facts(early);
    // 40 steps of 600 s add 24,000 s, past the reset's 16,800 s offset, so the clamp must hold it.
    for (int i = 0; i < 40; ++i) row.tried = row.triedDate(row.stepped(true));
    EXPECT_DOUBLE_EQ(*row.tried, reset);
    EXPECT_EQ(row.caption(), us(u"lasts until 7:00_PM"));
    for (int i = 0; i < 40; ++i) row.tried = row.triedDate(row.stepped(false));
    EXPECT_DOUBLE_EQ(*row.tried, monday1420 + 540);
}

TEST(LimitRowFacts, HoverTexts) {
    const Pinned pinned;
    struct Case {
        const char* name;
        Forecast forecast;
        double hover;
        QString text;
    };
    // Hover is a fraction of the 18,000 s axis: 0.5 is 9,000 s, or 4:50 PM, after the 4:20 PM
    // run-out, so the text gives the reset instead.
    const Case cases[] = {
        // An hour in: 40 + 30 used, 30 % left.
        {"share left", early, 0.2, us(u"3:20_PM · 30% left")},
        {"after the end", early, 0.5, us(u"4:50_PM · out, back 7:00_PM")},
        {"past the reset", early, 0.95, us(u"7:05_PM · fresh limit")},
        {"used up", usedUp, 0.1, us(u"2:50_PM · out, back 7:00_PM")},
        {"idle: all the way the same", idle, 0.9, us(u"6:50_PM · 75% left")},
        {"lasting, never below zero", lasting, 0.9, us(u"6:50_PM · 58% left")},
    };
    // Lasting at 0.9: 16,200 s is 4.5 h at 5 an hour, 20 + 22.5 = 42.5 used, so 57.5 % rounds to
    // 58 % left.
    for (const Case& c : cases) EXPECT_EQ(facts(c.forecast, c.hover).hoverText(), c.text) << c.name;
    EXPECT_EQ(facts(early).hoverText(), std::nullopt);
    // On an axis longer than a day the label names the weekday when it is a later day.
    const Forecast weekly = forecast(Tool::codex, Window::week, 10, monday1420 + 5 * day, 0);
    EXPECT_EQ(facts(weekly, 0.5, {}, 4 * day).hoverText(), us(u"Wed 2:20_PM · 90% left"));
}

TEST(LimitRowFacts, CaptionsSentencesAndLabels) {
    const Pinned pinned;
    EXPECT_EQ(facts(early).caption(), us(u"out 4:20_PM, back 7:00_PM"));
    EXPECT_EQ(facts(early, {}, reset - hour).caption(), us(u"lasts until 6:00_PM"));
    // Tried at three hours, 60 left must last 3 h, so 20 an hour against 30, a third slower.
    EXPECT_EQ(facts(early, {}, monday1420 + 3 * hour).spoken(),
              us(u"Lasts until at 5:20_PM, if you go 33% slower."));
    EXPECT_EQ(facts(early).spoken(), spoken(early, monday1420));

    EXPECT_EQ(facts(early).label(), u"Codex, 5-hour limit, 40% used"_s);
    Forecast sonnet = forecast(Tool::claude, Window::week, 12, monday1420 + day, 0);
    sonnet.limit.model = "Sonnet";
    EXPECT_EQ(facts(sonnet).label(), u"Claude Sonnet, weekly limit, 12% used"_s);
    EXPECT_EQ(facts(early).usedLine(), u" 40% used"_s);
    EXPECT_EQ(facts(early).usedTip(), us(u"As Codex reports it. Resets at 7:00_PM."));
    EXPECT_EQ(facts(idle).usedTip(), us(u"As Claude Code reports it. Resets at 7:00_PM."));

    // Only the idle limit gets a caption tip; a limit in use or used up gets an empty string.
    EXPECT_EQ(facts(idle).captionTip(u"1 hr"_s),
              u"No Claude use on this computer in the last 1 hr, so nothing to forecast."_s);
    EXPECT_EQ(facts(early).captionTip(u"1 hr"_s), QString());
    EXPECT_EQ(facts(usedUp).captionTip(u"1 hr"_s), QString());
}

TEST(LimitRowFacts, BrightCaptions) {
    // A limit that runs out or is used up is always bright; an idle one is bright only while
    // hovered.
    EXPECT_TRUE(facts(early).captionIsBright());
    EXPECT_TRUE(facts(usedUp).captionIsBright());
    EXPECT_TRUE(facts(idle, 0.3).captionIsBright()) << "hover text";
    EXPECT_FALSE(facts(idle).captionIsBright());
    EXPECT_FALSE(facts(lasting).captionIsBright());
}

TEST(LimitRowFacts, ATrialBelongsToOneLimit) {
    // A trial applies only to the same tool and window: early and weekly differ only in window,
    // and idle differs in tool.
    const AppModel::Trial trial{early, reset};
    EXPECT_EQ(LimitRowFacts::triedFor(early, trial), reset);
    Forecast weekly = early;
    weekly.limit.window = Window::week;
    EXPECT_EQ(LimitRowFacts::triedFor(weekly, trial), std::nullopt);
    EXPECT_EQ(LimitRowFacts::triedFor(idle, trial), std::nullopt);
    EXPECT_EQ(LimitRowFacts::triedFor(early, std::nullopt), std::nullopt);
}
