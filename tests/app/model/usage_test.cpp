/*
 * Tests how the app model reads, merges and words tool usage limits, using the fake readers,
 * clock, announcer, disk and file picker that the test harness supplies. Each test builds a fresh
 * Harness and usually installs a Readers, so that the claude, codex and spending readers answer
 * whatever the test last stored and count their calls. The test then drives AppModel through
 * refreshUsage and settle, and checks the merged limits, forecasts, signals and sentences. The
 * cases cover how long a failed read keeps old limits, which tools are asked, reads that overlap,
 * heads-up signals, status lines and locating a tool's command.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <stdexcept>

#include "kit/fakes.h"
#include "model/app_model.h"
#include "model/wording.h"

using namespace brindlecap;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using corvale::Date;
using corvale::Forecast;
using corvale::Limit;
using corvale::Spending;
using corvale::Tool;
using corvale::ToolPresence;
using Limits = std::vector<Limit>;

namespace {

// Builds a limit with no model, in the five-hour window unless told otherwise. Tests set resetsAt
// as an offset from the harness clock, so each window ends a known number of seconds ahead.
Limit limit(Tool tool, double used, Date resetsAt,
            Limit::Window window = Limit::Window::fiveHours) {
    return Limit{tool, window, std::nullopt, used, resetsAt};
}

// Claude spending of `cost` at each of the given times.
Spending claudeSpent(const std::vector<Date>& times, double cost = 10) {
    // Every item has the same cost, so shares of spend are simple counts. With two items and one
    // inside a window, half the spend falls in that window.
    std::vector<Spending::Item> items;
    for (const Date time : times) items.push_back({time, 0, cost});
    return Spending({"claude-sonnet-4"}, std::move(items));
}

// The readers answer what the test last put here; each call is counted.
struct Readers {
    // An empty optional makes that reader answer as a failed read. A Limits holding nothing is a
    // real, empty answer, which the model handles differently.
    std::optional<Limits> claude, codex;
    Spending spent;
    // These are atomic because the reader callbacks bump them while the test reads them, possibly
    // from different threads.
    std::atomic<int> claudeCalls = 0, codexCalls = 0, spendCalls = 0;

    // Installs counting lambdas over the harness's fake readers. A test that later assigns its own
    // callback to one of these replaces the counting one, and that reader's count stops moving.
    explicit Readers(testkit::Harness& harness) {
        // The claude and spending readers receive the time the read was asked at; the codex reader
        // takes no argument.
        harness.usage->claude = [this](Date) {
            ++claudeCalls;
            return claude;
        };
        harness.usage->codex = [this] {
            ++codexCalls;
            return codex;
        };
        harness.usage->spend = [this](Date) {
            ++spendCalls;
            return spent;
        };
    }
};

// Starts a read of the watched tools, then lets the harness settle, so that the checks that follow
// see the merged result rather than a read still in flight.
void refresh(testkit::Harness& harness) {
    harness.model().refreshUsage();
    harness.settle();
}

}  // namespace

// Codex always answers. Claude answers once (unless the case says never), then fails after the
// given delay. The last good answer survives a failure at up to and including 60 minutes. A tool
// that never answered has nothing to keep, yet claude still counts as asked in every case.
TEST(UsageMerge, AFailedReadKeepsLimitsForAnHourAfterTheLastAnswer) {
    struct Case {
        std::optional<std::chrono::minutes> answeredAgo;  // none: never answered
        bool kept;
    };
    for (const Case c :
         {Case{59min, true}, Case{61min, false}, Case{60min, true}, Case{std::nullopt, false}}) {
        testkit::Harness harness;
        Readers readers(harness);
        AppModel& m = harness.model();
        const Date t0 = harness.clock->now();
        const Limit claude = limit(Tool::claude, 40, t0 + 86400);
        const Limit codex = limit(Tool::codex, 10, t0 + 86400);
        readers.codex = Limits{codex};
        if (c.answeredAgo) {
            readers.claude = Limits{claude};
            refresh(harness);
            // The clock moves between the good read and the failed one, so claude's last answer is
            // exactly answeredAgo old when the failure comes.
            harness.clock->advance(*c.answeredAgo);
        }
        readers.claude = std::nullopt;
        refresh(harness);
        // Kept limits of claude come before codex's, following the order in which tools are
        // grouped.
        const Limits expected = c.kept ? Limits{claude, codex} : Limits{codex};
        // -1 in the failure message marks the never-answered case.
        EXPECT_EQ(m.limits(), expected) << (c.answeredAgo ? c.answeredAgo->count() : -1);
        EXPECT_TRUE(m.hasAsked().contains(Tool::claude));
        EXPECT_TRUE(m.hasAskedLimits());
    }
}

// The test expects a throwing reader to end up like an empty optional: the earlier answer stays,
// and no tool is left marked as reading.
TEST(UsageMerge, AReaderThatThrowsIsAFailedRead) {
    testkit::Harness harness;
    Readers readers(harness);
    AppModel& m = harness.model();
    const Limit claude = limit(Tool::claude, 40, harness.clock->now() + 86400);
    readers.claude = Limits{claude};
    refresh(harness);
    // This replaces the counting lambda, so claudeCalls stops changing from here on.
    harness.usage->claude = [](Date) -> std::optional<Limits> { throw std::runtime_error("unreadable"); };
    refresh(harness);
    EXPECT_EQ(m.limits(), Limits{claude}) << "kept, as after any failed read";
    EXPECT_TRUE(m.isReading().empty());
}

TEST(UsageMerge, AnEmptyAnswerReplacesAndCountsAsAnAnswer) {
    testkit::Harness harness;
    Readers readers(harness);
    AppModel& m = harness.model();
    const Date t0 = harness.clock->now();
    const Limit five = limit(Tool::claude, 40, t0 + 3600);
    const Limit week = limit(Tool::claude, 20, t0 + 86400, Limit::Window::week);
    const Limit codex = limit(Tool::codex, 10, t0 + 86400);
    readers.claude = Limits{five, week};
    readers.codex = Limits{codex};
    refresh(harness);
    EXPECT_EQ(m.limits(), (Limits{five, week, codex})) << "each tool's entries together, in order";

    harness.clock->advance(30min);
    // An empty Limits counts as an answer. It removes both claude entries and sets answered to the
    // current clock time, which restarts the one-hour keep window from there.
    readers.claude = Limits{};
    refresh(harness);
    EXPECT_EQ(m.limits(), Limits{codex});
    EXPECT_EQ(m.answered.at(Tool::claude), harness.clock->now());

    // Answered just now with nothing: a failure two hours on has nothing to keep anyway, and one
    // at 59 minutes keeps the (empty) answer rather than anything older.
    harness.clock->advance(59min);
    // 59 minutes after the empty answer, the failure keeps that empty answer. The older five and
    // week limits therefore do not come back.
    readers.claude = std::nullopt;
    refresh(harness);
    EXPECT_EQ(m.limits(), Limits{codex});
}

// After the watches narrow to codex, two hours pass and a refresh asks only codex. Claude's old
// limit is past the hour a failed read would keep it, yet it stays because claude was not asked at
// all.
TEST(UsageMerge, AToolOutsideTheWatchesIsNotAskedAndKeepsItsLimits) {
    testkit::Harness harness;
    Readers readers(harness);
    AppModel& m = harness.model();
    const Date t0 = harness.clock->now();
    const Limit claude = limit(Tool::claude, 40, t0 + 86400);
    readers.claude = Limits{claude};
    refresh(harness);

    // Settle here so that any work the watch change starts finishes before the clock moves.
    m.watches.set({Tool::codex});
    harness.settle();
    harness.clock->advance(2h);
    refresh(harness);
    // Only the first refresh, made before the watch change, called claude.
    EXPECT_EQ(readers.claudeCalls, 1);
    EXPECT_EQ(m.limits(), Limits{claude}) << "kept for the Settings row";
    // The kept limit still produces a forecast even though watched() is empty.
    EXPECT_EQ(m.forecasts().size(), 1u);
    EXPECT_TRUE(m.watched().empty()) << "but no longer shown";
    EXPECT_EQ(m.status(Tool::claude), u"Found · 40% used"_s);
}

TEST(UsageRefresh, WatchingNothingAsksNoAgentButStillReadsSpending) {
    Wording::useLocale("en_US", "America/New_York");
    testkit::Harness harness;
    // This is written to the defaults before harness.model() is first called in this test, so the
    // model starts with an empty watch list.
    harness.defaults->setStrings("watch", {});
    Readers readers(harness);
    AppModel& m = harness.model();
    refresh(harness);
    // Neither agent reader runs, but the spending reader runs once. The model still reports having
    // asked, with an empty asked set.
    EXPECT_EQ(readers.claudeCalls + readers.codexCalls, 0);
    EXPECT_EQ(readers.spendCalls, 1);
    EXPECT_TRUE(m.spending().has_value());
    EXPECT_TRUE(m.hasAskedLimits());
    EXPECT_TRUE(m.hasAsked().empty());
    EXPECT_TRUE(m.isReading().empty());
    EXPECT_EQ(m.usageEmpty(),
              u"You're not watching Claude Code or Codex. Turn one on in Settings."_s);
    EXPECT_EQ(m.paceResult(), u"Nothing to forecast while Claude Code and Codex are off."_s);
    EXPECT_FALSE(m.showsUsage());
}

// Codex's reader blocks on a gate, so the in-flight state can be observed. Claude's counting
// reader answers an empty optional, which is a failed read.
TEST(UsageRefresh, ReadingMarksTheWatchedToolsUntilTheLimitsAreMerged) {
    testkit::Harness harness;
    Readers readers(harness);
    auto gate = std::make_shared<testkit::Gate>();
    harness.usage->codex = [gate] {
        gate->pass();
        return std::optional<Limits>(Limits{});
    };
    AppModel& m = harness.model();
    // No settle here, so the reading marks are checked while the codex read is still pending.
    m.refreshUsage();
    EXPECT_EQ(m.isReading(), (std::set<Tool>{Tool::claude, Tool::codex}));
    // Polls until codex's reader has been entered, which proves the read is under way before the
    // pre-answer state is checked.
    testkit::waitUntil([&] { return gate->reached(); });
    EXPECT_FALSE(m.hasAskedLimits());
    EXPECT_EQ(m.usageEmpty(), u"This takes a few seconds."_s);
    // Opening the gate lets codex answer with no limits. Claude has failed, so with no limits at
    // all the empty-state sentence asks for a sign-in.
    gate->open();
    harness.settle();
    EXPECT_TRUE(m.isReading().empty());
    EXPECT_EQ(
        m.usageEmpty(),
        u"Sign in to Claude Code or Codex on this computer. Then you'll see here when your limit runs out."_s);
}

// Two refreshes in flight (a timer tick while the user's refresh reads): whichever finishes last,
// the newer read's limits and spending stay, and the reading mark lasts until the newer is done.
TEST(UsageRefresh, AnOlderReadNeverOverwritesANewerOne) {
    // Both orders of completion are run. Newer is asked 60 seconds after older because the clock
    // advances between the two refreshes.
    for (const bool olderFinishesLast : {true, false}) {
        SCOPED_TRACE(olderFinishesLast ? "older finishes last" : "older finishes first");
        testkit::Harness harness;
        harness.defaults->setStrings("watch", {"claude"});
        const Date older = harness.clock->now(), newer = older + 60;
        // One gate per request time. The two operator[] calls below create both gates up front, so
        // the reader's at() finds them from whichever thread it runs on.
        const auto gates = std::make_shared<std::map<Date, testkit::Gate>>();
        (*gates)[older];
        (*gates)[newer];
        // Each read answers with a limit (and spending) stamped with the time it was asked at.
        harness.usage->claude = [gates](Date now) {
            // Holds the read that was asked at `now` until the test opens that time's gate.
            gates->at(now).pass();
            return std::optional<Limits>(Limits{limit(Tool::claude, 10, now + 86400)});
        };
        harness.usage->spend = [](Date now) { return claudeSpent({now}); };
        // Recovers the request time by undoing the 86400 added to resetsAt; 0 means there are no
        // limits.
        const auto stamp = [](const AppModel& m) {
            return m.limits().empty() ? 0 : m.limits().front().resetsAt - 86400;
        };
        // Recovers the request time from the first spending item; 0 means there is no spending.
        const auto spentAt = [](const AppModel& m) {
            return m.spending() && !m.spending()->items.empty() ? m.spending()->items.front().time
                                                                : 0;
        };
        AppModel& m = harness.model();

        m.refreshUsage();
        testkit::waitUntil([&] { return gates->at(older).reached(); });
        harness.clock->advance(60s);
        m.refreshUsage();
        testkit::waitUntil([&] { return gates->at(newer).reached(); });

        // The gate for first is opened first; last finishes afterwards.
        const Date first = olderFinishesLast ? newer : older;
        const Date last = olderFinishesLast ? older : newer;
        gates->at(first).open();
        // Whichever read finishes first is merged in full, limits and spending alike. If
        // olderFinishesLast, first is newer, so both stamps become older + 60.
        testkit::waitUntil([&] { return stamp(m) == first && spentAt(m) == first; });
        // The reading mark clears only once the newer read is done. If older finished first, newer
        // is still pending and the mark remains.
        EXPECT_EQ(m.isReading().empty(), first == newer);
        gates->at(last).open();
        harness.settle();
        // If the older read finishes last, its result must not replace the newer one, so both
        // stamps stay at newer.
        EXPECT_EQ(stamp(m), newer);
        EXPECT_EQ(spentAt(m), newer);
        EXPECT_TRUE(m.isReading().empty());
    }
}

// soon resets 100 s after t0 and later a day on. Each window still open gets a forecast. When the
// clock reaches soon's reset exactly, that window is over and its forecast goes, but the limit
// stays.
TEST(UsageForecast, OnePerLimitWhoseResetIsStillAhead) {
    testkit::Harness harness;
    Readers readers(harness);
    AppModel& m = harness.model();
    const Date t0 = harness.clock->now();
    const Limit soon = limit(Tool::claude, 50, t0 + 100);
    const Limit later = limit(Tool::claude, 20, t0 + 86400, Limit::Window::week);
    readers.claude = Limits{soon, later};
    refresh(harness);
    EXPECT_EQ(m.forecasts().size(), 2u);

    harness.clock->advance(99s);
    // Setting the pace to its own value forces a recompute at the advanced clock time, without a
    // read.
    m.pace.set(m.pace());  // choosing the pace again forecasts anew
    EXPECT_EQ(m.forecasts().size(), 2u);
    harness.clock->advance(1s);  // the reset is now: the window has ended
    m.pace.set(m.pace());
    ASSERT_EQ(m.forecasts().size(), 1u);
    EXPECT_EQ(m.forecasts().front().limit, later);
    EXPECT_EQ(m.limits().size(), 2u) << "the limit itself stays until the next answer";
    // now() is the time of the last recompute: t0 + 99 + 1 = t0 + 100.
    EXPECT_EQ(m.now(), t0 + 100);
    EXPECT_EQ(readers.claudeCalls, 1);
}

// A limit at 40% that resets two hours ahead, with spending taken at the default pace, which is a
// quarter hour.
TEST(UsageForecast, APaceChangeRecomputesWithoutARead) {
    testkit::Harness harness;
    Readers readers(harness);
    AppModel& m = harness.model();
    const Date t0 = harness.clock->now();
    readers.claude = Limits{limit(Tool::claude, 40, t0 + 7200)};
    // Spent 10 a minute ago and 10 fifty minutes ago: a quarter-hour pace sees half the spend.
    readers.spent = claudeSpent({t0 - 60, t0 - 3000});
    refresh(harness);
    ASSERT_EQ(m.forecasts().size(), 1u);
    // The 20 points of the quarter hour scale to 80 per hour.
    EXPECT_DOUBLE_EQ(m.forecasts().front().rate, 80);  // 40 * 10/20 per quarter hour

    // Over an hour both items count, giving 40 points per hour. The remaining 60 points last 1.5
    // hours, which is before the reset at t0 + 2 h, so runsOut is set.
    m.pace.set(1);  // an hour
    EXPECT_DOUBLE_EQ(m.forecasts().front().rate, 40);
    ASSERT_TRUE(m.forecasts().front().runsOut);
    EXPECT_DOUBLE_EQ(*m.forecasts().front().runsOut, t0 + 1.5 * 3600);
    // Settling shows that the pace change started no background reads.
    harness.settle();
    EXPECT_EQ(readers.claudeCalls, 1);
    EXPECT_EQ(readers.spendCalls, 1);
}

TEST(UsageForecast, AddingAWatchedToolRefreshesRemovingOneOnlyRecomputes) {
    testkit::Harness harness;
    Readers readers(harness);
    AppModel& m = harness.model();
    // Codex is among the default watches, so the first refresh calls it once.
    refresh(harness);
    ASSERT_EQ(readers.codexCalls, 1);

    harness.clock->advance(5s);
    // Switching to claude alone recomputes the forecasts at once: now() already equals the
    // advanced clock before settle. Claude is newly added, so it is then read.
    m.watches.set({Tool::claude});
    EXPECT_EQ(m.now(), harness.clock->now()) << "forecasts recomputed at once";
    harness.settle();
    EXPECT_EQ(readers.claudeCalls, 1);

    // Adding codex back refreshes every watched tool, so both counts rise.
    m.watches.set({Tool::claude, Tool::codex});
    harness.settle();
    EXPECT_EQ(readers.codexCalls, 2);
    EXPECT_EQ(readers.claudeCalls, 2);
}

// A heads-up is raised once per limit window per run. A repeat in the same window is silent. A
// moved reset counts as a new window but waits until the signal line is free. A restart may raise
// a window again.
TEST(UsageHeadsUp, OncePerLimitWindowAndProcess) {
    Wording::useLocale("en_US", "America/New_York");
    testkit::Harness harness;
    Readers readers(harness);
    const Date t0 = harness.clock->now();
    // 90% used at 360 points an hour: out in 100 s, well within the 30-minute lead.
    readers.claude = Limits{limit(Tool::claude, 90, t0 + 3600)};
    readers.spent = claudeSpent({t0 - 60});
    const auto& said = harness.announcer->said;

    refresh(harness);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said[0].startsWith(u"Claude 5h runs out at "_s)) << said[0].toStdString();
    // signal() shows the same text that went to the announcer.
    EXPECT_EQ(harness.model().signal(), said[0]);
    harness.clock->advance(10s);
    refresh(harness);
    EXPECT_EQ(said.size(), 1u) << "the same window";

    // Because the reset time moved, the model treats this as a different window from the one
    // already announced.
    readers.claude = Limits{limit(Tool::claude, 90, t0 + 3 * 3600)};  // reset moved: a new window
    refresh(harness);
    EXPECT_EQ(said.size(), 1u) << "the line still shows the first one";
    // run advances the fake clock through 30 s of timers, long enough for the first signal to
    // leave the line.
    harness.run(30s);
    EXPECT_EQ(said.size(), 2u) << "once the line is free";

    // restart stands for a new run of the process, so the heads-up for the current window is
    // raised again.
    harness.restart();  // a new run may raise the same window once more
    refresh(harness);
    EXPECT_EQ(said.size(), 3u);
}

// signalBefore selects the lead setting. By the case names, 3 is off and 0 is a 15-minute lead,
// which the one-hour run-out of the 20% row exceeds.
TEST(UsageHeadsUp, NoneWhenOffUsedUpTooFarOffOrThePanelIsOpen) {
    struct Case {
        const char* name;
        double used;
        int signalBefore;
        bool open;
        bool raised;
    };
    // 360 points an hour from 90% used runs out in 100 s.
    const Case table[] = {
        {"within the lead", 90, 1, false, true},
        {"off", 90, 3, false, false},
        {"used up", 100, 1, false, false},
        {"panel open", 90, 1, true, false},
        {"beyond a 15-minute lead", 20, 0, false, false},
    };
    for (const Case& c : table) {
        testkit::Harness harness;
        Readers readers(harness);
        const Date t0 = harness.clock->now();
        // The reset is two hours ahead, so the window outlasts the run-out time in every row.
        readers.claude = Limits{limit(Tool::claude, c.used, t0 + 7200)};
        // 20% used at 80 points an hour runs out in an hour: past a 15-minute lead.
        readers.spent = claudeSpent({t0 - 60});
        AppModel& m = harness.model();
        // Both settings are made before the refresh that could raise the signal.
        m.signalBefore.set(c.signalBefore);
        m.isOpen.set(c.open);
        refresh(harness);
        EXPECT_EQ(harness.announcer->said.size(), c.raised ? 1u : 0u) << c.name;
        // signalled records windows whose heads-up has been shown, not merely computed. With the
        // panel open, nothing is shown or recorded.
        EXPECT_EQ(m.signalled.size(), c.raised ? 1u : 0u)
            << c.name << ": marked only once it was shown";
        // Only the panel-open row continues: its pending heads-up appears at the first refresh
        // after the panel closes.
        if (!c.open) continue;
        m.isOpen.set(false);
        refresh(harness);
        EXPECT_EQ(harness.announcer->said.size(), 1u) << "shown at the first refresh after closing";
        EXPECT_EQ(m.signalled.size(), 1u);
    }
}

// The free-space alert replaces the heads-up on the line: the heads-up is not lost but shows once
// the alert's time is up, and then counts as shown.
TEST(UsageHeadsUp, AReplacingSignalLeavesItToShowAfter) {
    Wording::useLocale("en_US", "America/New_York");
    testkit::Harness harness;
    Readers readers(harness);
    const Date t0 = harness.clock->now();
    // Half used, all the spend of the last quarter hour: out in 15 minutes, within the lead.
    readers.claude = Limits{limit(Tool::claude, 50, t0 + 7200)};
    readers.spent = claudeSpent({t0 - 60});
    // The second figure is the free space that the alert reports as 10 GB.
    harness.disk->free = {500'000'000'000, 10'000'000'000};
    AppModel& m = harness.model();
    refresh(harness);
    ASSERT_TRUE(m.signal());
    const QString headsUp = *m.signal();
    EXPECT_TRUE(headsUp.startsWith(u"Claude 5h runs out at "_s)) << headsUp.toStdString();

    // watchDisk brings in the disk alert, which takes the line from the heads-up before the
    // heads-up counted as shown.
    m.watchDisk();
    harness.settle();
    EXPECT_EQ(m.signal(), u"Only 10 GB free on your disk"_s);
    EXPECT_TRUE(m.signalled.empty()) << "pushed aside before it was seen";
    refresh(harness);
    EXPECT_EQ(m.signal(), u"Only 10 GB free on your disk"_s) << "a refresh does not push the alert aside";

    // After 30 s the alert's time is up and the waiting heads-up returns, now recorded in
    // signalled.
    harness.run(30s);
    EXPECT_EQ(m.signal(), headsUp) << "shown once the alert is done";
    EXPECT_EQ(m.signalled.size(), 1u);
    // Another 30 s clears the heads-up as well. The later refresh does not bring it back.
    harness.run(30s);
    EXPECT_EQ(m.signal(), std::nullopt);
    refresh(harness);
    EXPECT_EQ(m.signal(), std::nullopt) << "then it counts as shown";
    // The announcer heard the heads-up twice and the alert once, in this order.
    EXPECT_EQ(harness.announcer->said,
              (std::vector<QString>{headsUp, u"Only 10 GB free on your disk"_s, headsUp}));
}

// A used-up window whose reset has passed is whole again: the glance and the Settings line say so
// on the clock's next tick, without waiting for the next read.
TEST(UsageHeadsUp, APassedResetReadsAsReset) {
    Wording::useLocale("en_US", "America/New_York");
    testkit::Harness harness;
    Readers readers(harness);
    const Date t0 = harness.clock->now();
    // Codex is fully used, with a reset 20 s after t0.
    readers.codex = Limits{limit(Tool::codex, 100, t0 + 20)};
    AppModel& m = harness.model();
    // start performs the first read (codexCalls is 1 afterwards). What follows relies on the
    // model's own clock ticks, not on reads.
    m.start();
    harness.settle();
    EXPECT_EQ(m.glance(), u"out"_s);
    EXPECT_EQ(m.status(Tool::codex), u"Found · 100% used"_s);

    // After 30 s the reset at t0 + 20 is behind. Without another read, the glance and the status
    // show 0%, and nothing is urgent.
    harness.run(30s);  // two ticks of the clock: the reset is 10 s behind
    EXPECT_EQ(readers.codexCalls, 1) << "no read since";
    EXPECT_EQ(m.glance(), u"0%"_s);
    EXPECT_EQ(m.status(Tool::codex), u"Found · 0% used"_s);
    EXPECT_EQ(m.urgent(), std::nullopt);
}

TEST(UsageSentences, PaceResultAndShowsUsage) {
    Wording::useLocale("en_US", "America/New_York");
    testkit::Harness harness;
    Readers readers(harness);
    AppModel& m = harness.model();
    const Date t0 = harness.clock->now();
    // An empty sentence means there is nothing to say yet, not an error.
    EXPECT_EQ(m.paceResult(), QString()) << "watching, nothing read yet";
    EXPECT_FALSE(m.showsUsage());
    harness.usage->presences[Tool::codex] = ToolPresence::found;
    m.checkPresence();
    harness.settle();
    // showsUsage turns true once a watched tool is reported found. Watching only claude, which was
    // not reported found and has no limits, turns it off again until claude's limits arrive.
    EXPECT_TRUE(m.showsUsage()) << "a watched tool is found";
    m.watches.set({Tool::claude});
    EXPECT_FALSE(m.showsUsage());

    readers.claude = Limits{limit(Tool::claude, 40, t0 + 7200)};
    refresh(harness);
    EXPECT_TRUE(m.showsUsage());
    // With no spending there is no rate, so the limit lasts until its reset.
    EXPECT_EQ(m.paceResult(), u"Then everything lasts until the reset."_s) << "no spend, no rate";
    EXPECT_EQ(m.usageEmpty(), std::nullopt);

    // One item in the last quarter hour makes all 40 points a quarter hour's use, which is 160 an
    // hour. The remaining 60 points take 60/160 h, or 22.5 minutes.
    readers.spent = claudeSpent({t0 - 60});  // 160 points an hour: out in 22.5 minutes
    refresh(harness);
    // The moment is formatted against the model's own now(), so the expected sentence matches
    // Wording's choice of form.
    const QString moment = Wording::moment(t0 + 22.5 * 60, m.now());
    EXPECT_EQ(m.paceResult(), u"Then Claude 5h runs out "_s + moment + u'.');

    // At 100% used, the sentence says the limit is out instead of forecasting.
    readers.claude = Limits{limit(Tool::claude, 100, t0 + 7200)};
    refresh(harness);
    EXPECT_EQ(m.paceResult(), u"Claude 5h is out now."_s);
}

// Each row sets claude's presence, whether claude is watched, and whether a read happened. It then
// checks claude's Settings status and whether locating is offered; only the missing and traces
// rows allow it.
TEST(UsagePresence, StatusLines) {
    Wording::useLocale("en_US", "America/New_York");
    struct Case {
        const char* name;
        std::optional<ToolPresence> presence;  // none: not checked yet
        bool watched, asked;
        Limits limits;
        QString status;
        bool canLocate;
    };
    // A fixed reset, not taken from the clock; the status lines here do not depend on when it
    // falls.
    const Date reset = 1'750'000'000 + 86400;
    // With two limits, the status shows the higher use, 80 of 30 and 80.
    const Case table[] = {
        {"two limits",
         ToolPresence::found,
         true,
         true,
         {limit(Tool::claude, 30, reset), limit(Tool::claude, 80, reset, Limit::Window::week)},
         u"Found · 80% used"_s,
         false},
        {"missing", ToolPresence::missing, true, false, {}, u"Not found"_s, true},
        {"traces", ToolPresence::traces, true, true, {}, u"Not found"_s, true},
        {"asked without limits",
         ToolPresence::found,
         true,
         true,
         {},
         u"Found, but not signed in"_s,
         false},
        {"found, not watched",
         ToolPresence::found,
         false,
         false,
         {},
         u"Found on this computer"_s,
         false},
        {"found, not asked yet", ToolPresence::found, true, false, {}, u"Checking…"_s, false},
        {"not checked yet", std::nullopt, true, false, {}, u"Checking…"_s, false},
    };
    for (const Case& c : table) {
        testkit::Harness harness;
        Readers readers(harness);
        if (c.presence) harness.usage->presences[Tool::claude] = *c.presence;
        // Watching only codex leaves claude unwatched.
        if (!c.watched) harness.defaults->setStrings("watch", {"codex"});
        AppModel& m = harness.model();
        // Presence is checked only in rows that set one, so the none row stays unchecked.
        if (c.presence) m.checkPresence();
        if (c.asked) {
            readers.claude = c.limits;
            refresh(harness);
        }
        harness.settle();
        EXPECT_EQ(m.status(Tool::claude), c.status) << c.name;
        EXPECT_EQ(m.canLocate(Tool::claude), c.canLocate) << c.name;
    }
}

// Codex signed in with an API key answers without limits, and the Settings line says why.
TEST(UsagePresence, AnApiKeyAccountSaysSo) {
    testkit::Harness harness;
    harness.usage->presences[Tool::codex] = ToolPresence::found;
    // An Answer with an empty list and true stands for an account signed in with an API key, which
    // has no limits.
    std::optional<corvale::CodexLimits::Answer> answer = corvale::CodexLimits::Answer({}, true);
    // Captures answer by reference, so reassigning it below changes what the reader returns.
    harness.usage->codex = [&] { return answer; };
    AppModel& m = harness.model();
    m.checkPresence();
    refresh(harness);
    const QString apiKey = u"Signed in with an API key, which has no usage limits to show."_s;
    EXPECT_EQ(m.status(Tool::codex), apiKey);
    EXPECT_TRUE(m.limits().empty());

    answer = std::nullopt;  // a failed read keeps the last answer for an hour
    refresh(harness);
    EXPECT_EQ(m.status(Tool::codex), apiKey);
    // At 61 minutes past the last answer, the failed read no longer keeps it, and the status falls
    // back to not signed in.
    harness.clock->advance(61min);
    refresh(harness);
    EXPECT_EQ(m.status(Tool::codex), u"Found, but not signed in"_s);

    // A normal answer with limits replaces the API-key state.
    answer = corvale::CodexLimits::Answer({limit(Tool::codex, 20, harness.clock->now() + 3600)});
    refresh(harness);
    EXPECT_EQ(m.status(Tool::codex), u"Found · 20% used"_s);
}

// Three wrong picks set watchProblem and add nothing. Picking an executable named claude adds its
// folder to the search path, rechecks presence and refreshes. Picking it again adds nothing
// further to the saved list.
TEST(UsageLocate, TheRightCommandJoinsTheSearchPathOnceAndIsCheckedAgain) {
    testkit::Harness harness;
    Readers readers(harness);
    const auto bin = harness.folder.folder("tools/bin");
    const auto folder = harness.folder.folder("tools/claude");
    const auto command = harness.folder.file("tools/bin/claude", "#!/bin/sh\n");
    ::chmod(command.c_str(), 0755);
    const auto plain = harness.folder.file("plain/claude", "#!/bin/sh\n");
    const auto other = harness.folder.file("tools/bin/codex", "#!/bin/sh\n");
    ::chmod(other.c_str(), 0755);
    AppModel& m = harness.model();
    const auto wrong = u"That isn't the claude command."_s;

    // Each queued answer is the list of paths returned for one picker request.
    harness.picker->answers = {{plain}};  // named right, but not executable
    m.locate(Tool::claude);
    harness.settle();
    EXPECT_EQ(m.watchProblem(), wrong);
    harness.picker->answers = {{other}};  // executable, but another command
    m.locate(Tool::claude);
    harness.settle();
    EXPECT_EQ(m.watchProblem(), wrong);
    harness.picker->answers = {{folder}};  // a folder of that name
    m.locate(Tool::claude);
    harness.settle();
    EXPECT_EQ(m.watchProblem(), wrong);
    EXPECT_TRUE(m.toolFolders().empty());
    EXPECT_EQ(readers.claudeCalls, 0);

    harness.usage->presences[Tool::claude] = ToolPresence::found;
    harness.picker->answers = {{command}};
    m.locate(Tool::claude);
    harness.settle();
    EXPECT_EQ(m.watchProblem(), std::nullopt);
    EXPECT_EQ(m.toolFolders(), std::vector<std::string>{bin.string()});
    EXPECT_EQ(m.presence().at(Tool::claude), ToolPresence::found) << "checked again";
    EXPECT_EQ(readers.claudeCalls, 1) << "and refreshed";

    harness.picker->answers = {{command}};
    m.locate(Tool::claude);
    harness.settle();
    EXPECT_EQ(m.toolFolders(), std::vector<std::string>{bin.string()}) << "kept once";
    // The usage fake saw the folder on both good picks, while the model and the saved defaults
    // hold it once.
    EXPECT_EQ(harness.usage->searchFolders, (std::vector<std::filesystem::path>{bin, bin}));
    EXPECT_EQ(harness.defaults->strings("toolFolders"), std::vector<std::string>{bin.string()});

    // Five locate calls produced five requests; the first one's settings are checked.
    ASSERT_EQ(harness.picker->requests.size(), 5u);
    const PickRequest& asked = harness.picker->requests.front();
    EXPECT_EQ(asked.message, u"Choose the claude command"_s);
    EXPECT_EQ(asked.prompt, u"Use"_s);
    EXPECT_TRUE(asked.files);
    EXPECT_FALSE(asked.folders);
    EXPECT_FALSE(asked.several);
    EXPECT_TRUE(asked.showsHidden);
    EXPECT_EQ(asked.start, m.home());
}

TEST(UsageLocate, CancellingChangesNothing) {
    testkit::Harness harness;
    Readers readers(harness);
    AppModel& m = harness.model();
    m.watchProblem.set(u"That isn't the codex command."_s);
    // With no answer queued, locate sees a cancel. The old problem text stays, and no folder,
    // search path or read results.
    m.locate(Tool::codex);  // no answer queued: cancelled
    harness.settle();
    EXPECT_EQ(m.watchProblem(), u"That isn't the codex command."_s);
    EXPECT_TRUE(m.toolFolders().empty());
    EXPECT_TRUE(harness.usage->searchFolders.empty());
    EXPECT_EQ(readers.codexCalls, 0);
}
