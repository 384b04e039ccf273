// The header lines, the glance and its tooltip, read from model state set by hand.
#include <gtest/gtest.h>

#include "kit/fakes.h"
#include "kit/records.h"
#include "model/app_model.h"
#include "model/wording.h"

using namespace brindlecap;
using namespace Qt::StringLiterals;
using corvale::Category;
using corvale::Safety;
using corvale::Tool;
using corvale::ToolPresence;
using testkit::candidate;
using testkit::forecast;
using testkit::row;
using testkit::runningItem;
using Head = AppModel::Head;
using Tab = AppModel::Tab;
using Window = corvale::Limit::Window;

namespace {

// Every expected clock time and "in …" phrase below is counted from this instant. For example,
// monday + 7800 s is 2h 10m later, which reads 3:05 PM.
constexpr Date monday = 1'750'092'900;  // Monday 16 June 2025, 12:55 PM in New York
// Sizes are decimal, so the expected text "100 GB" comes from 100 × 10^9 bytes.
constexpr std::int64_t GB = 1'000'000'000;

// Builds a limit with no model attached. The glance tests only need the tool, the window, the
// percent used and the reset instant.
corvale::Limit limit(Tool tool, Window window, double used, Date resetsAt) {
    return {
        .tool = tool, .window = window, .model = std::nullopt, .used = used, .resetsAt = resetsAt};
}

// The harness must be declared before the model. The reference is initialised by calling made(),
// and made() reads the harness, so reordering these members would make it touch an unconstructed
// harness.
struct HeadTest : ::testing::Test {
    testkit::Harness harness;
    AppModel& model = made();

    // Sets the locale, marks setup as done and pins the clock to monday before the model is built,
    // so every test starts on the disk line at a known instant.
    AppModel& made() {
        Wording::useLocale("en_US", "America/New_York");
        harness.defaults->setBoolean("didSetup", true);
        harness.clock->setNow(monday);
        return harness.model();
    }
    // The locale is set through a static Wording call and outlives the fixture. Resetting it here
    // stops the en_GB switch in the 24-hour test from leaking into later tests.
    void TearDown() override { Wording::useLocale("en_US", "America/New_York"); }
};

}  // namespace

// The table shows how sentence() joins the parts: left, then number and unit when present, then ",
// " and right. When there is no number, right is dropped, as "no notch here" shows.
TEST(HeadSentence, ReadsTheLineAsOneSentence) {
    struct Case {
        Head head;
        QString sentence;
    };
    const Case table[] = {
        {{.left = u"Watching nothing"_s}, u"Watching nothing"_s},
        {{.left = u"Where Brindlecap sits"_s, .right = u"no notch here"_s},
         u"Where Brindlecap sits"_s},
        {{.left = u"Claude 5h runs out at"_s,
          .right = u"in 2h 10m"_s,
          .number = u"3:05"_s,
          .unit = u"PM"_s},
         u"Claude 5h runs out at 3:05 PM, in 2h 10m"_s},
        {{.left = u"Claude 5h runs out at"_s, .right = u"in 2h 10m"_s, .number = u"15:05"_s},
         u"Claude 5h runs out at 15:05, in 2h 10m"_s},
        {{.left = u"Can go"_s, .number = u"12"_s, .unit = u"GB"_s}, u"Can go 12 GB"_s},
    };
    for (const auto& [head, sentence] : table) EXPECT_EQ(head.sentence(), sentence);
}

// The setup state overrides the Settings tab. On step 1, the right text counts only
// ToolPresence::found, so traces count as not found ("neither found"). An empty map means
// detection has not answered yet.
TEST_F(HeadTest, SettingsAndTheSetupSteps) {
    model.tab.set(Tab::settings);
    EXPECT_EQ(model.head(), Head{.left = u"Settings"_s});

    model.isSetup.set(true);
    EXPECT_EQ(model.head(),
              (Head{.left = u"Where Brindlecap sits"_s, .right = u"no notch here"_s}));

    model.step.set(1);
    using Found = std::map<Tool, ToolPresence>;
    const std::pair<Found, QString> table[] = {
        {{}, u"looking here"_s},
        {{{Tool::claude, ToolPresence::missing}, {Tool::codex, ToolPresence::traces}},
         u"neither found"_s},
        {{{Tool::claude, ToolPresence::found}, {Tool::codex, ToolPresence::found}},
         u"both found"_s},
        {{{Tool::claude, ToolPresence::traces}, {Tool::codex, ToolPresence::found}},
         u"Codex found"_s},
        {{{Tool::claude, ToolPresence::found}, {Tool::codex, ToolPresence::missing}},
         u"Claude Code found"_s},
    };
    for (const auto& [presence, right] : table) {
        model.presence.set(presence);
        EXPECT_EQ(model.head(), (Head{.left = u"Which tools to watch"_s, .right = right}));
    }
}

// "gone" is freed right away, while "trash" only frees space once the Trash is emptied. Selection
// keys are "category:name". Ticking only gone gives 100 GB free + 1 GB = "101 GB free after this".
// Ticking both splits the 3 GB into now and later parts. Any tick marks the line as a trial.
TEST_F(HeadTest, DiskLineWithTicks) {
    model.disk.set({500 * GB, 100 * GB});
    model.rows.set({row(
        Category::buildFolders, Safety::safe,
        {candidate("trash", 2 * GB), candidate("gone", GB, Safety::safe, Category::buildFolders,
                                               std::nullopt, std::nullopt, testkit::gone)})});
    struct Case {
        std::set<std::string> ticked;
        QString number;
        QString right;
    };
    const Case table[] = {
        {{"buildFolders:trash"}, u"2"_s, u"free once the Trash is emptied"_s},
        {{"buildFolders:gone"}, u"1"_s, u"101 GB free after this"_s},
        {{"buildFolders:trash", "buildFolders:gone"}, u"3"_s, u"1 GB now · 2 GB after the Trash"_s},
    };
    for (const auto& [ticked, number, right] : table) {
        model.selected.set(ticked);
        EXPECT_EQ(model.head(), (Head{.left = u"You free"_s,
                                      .right = right,
                                      .number = number,
                                      .unit = u"GB"_s,
                                      .isTrial = true}));
    }
}

// The figure is the sum of the parts as they are shown: rounded one by one, then added up.
TEST_F(HeadTest, DiskPartsAddUpToTheFigure) {
    constexpr std::int64_t MB = 1'000'000;
    struct Case {
        std::int64_t now, later;
        QString number, unit, right;
    };
    // The first row shows the rule: 6.4 MB shows as 6 and 377.4 MB as 377, so the figure is 383,
    // not the 384 that rounding 383.8 would give. In the same way, 5.3 + 5.4 gives 10.7, not 10.8.
    // In the fourth row, 999.6 MB shows as "1 GB", so the figure is 1 + 0.5 = 1.5.
    const Case table[] = {
        {6'400'000, 377'400'000, u"383"_s, u"MB"_s, u"6 MB now · 377 MB after the Trash"_s},
        {5'340 * MB, 5'440 * MB, u"10.7"_s, u"GB"_s, u"5.3 GB now · 5.4 GB after the Trash"_s},
        {600 * MB, 9'460 * MB, u"10.1"_s, u"GB"_s, u"600 MB now · 9.5 GB after the Trash"_s},
        {999'600'000, 500 * MB, u"1.5"_s, u"GB"_s, u"1 GB now · 500 MB after the Trash"_s},
        {300 * MB, 12'400 * MB, u"12"_s, u"GB"_s, u"300 MB now · 12 GB after the Trash"_s},
    };
    for (const Case& c : table) {
        // Labels a failure with the expected right text, so the failing row of the table can be
        // seen.
        SCOPED_TRACE(c.right.toStdString());
        model.rows.set({row(Category::buildFolders, Safety::safe,
                            {candidate("later", c.later),
                             candidate("now", c.now, Safety::safe, Category::buildFolders,
                                       std::nullopt, std::nullopt, testkit::gone)})});
        model.selected.set({"buildFolders:later", "buildFolders:now"});
        EXPECT_EQ(model.head(), (Head{.left = u"You free"_s,
                                      .right = c.right,
                                      .number = c.number,
                                      .unit = c.unit,
                                      .isTrial = true}));
    }
}

// The free-space right text stays the same across all three states. "Nothing can go" needs a
// finished scan (lastScan set) and no scan in progress.
TEST_F(HeadTest, DiskLineWithoutTicks) {
    model.disk.set({500 * GB, 100 * GB});
    model.isScanning.set(true);
    EXPECT_EQ(model.head(),
              (Head{.left = u"Looking for what can go"_s, .right = u"100 GB free"_s}));

    model.isScanning.set(false);
    model.lastScan.set(monday);
    EXPECT_EQ(model.head(), (Head{.left = u"Nothing can go"_s, .right = u"100 GB free"_s}));

    // Only the caches row is safe, so the figure is 12 GB. The 30 GB docker row, marked for
    // review, is left out. The tip then explains what "Safe" means.
    model.rows.set({row(Category::caches, Safety::safe,
                        {candidate("a", 12 * GB, Safety::safe, Category::caches)}),
                    row(Category::docker, Safety::review,
                        {candidate("b", 30 * GB, Safety::review, Category::docker)})});
    EXPECT_EQ(
        model.head(),
        (Head{.left = u"Can go"_s,
              .right = u"100 GB free"_s,
              .number = u"12"_s,
              .unit = u"GB"_s,
              .tip =
                  u"Everything under Safe. It comes back by itself or is kept somewhere else."_s}));
}

// Each lambda builds 15 daily snapshots of {time, free bytes}, running from 14 days back to
// monday.
TEST_F(HeadTest, DiskLineNamesTheDayTheDiskIsFullWithinAYear) {
    // Free space falling evenly over two weeks: 100 GB left at 10 GB a day, or at 0.25 GB a day.
    const auto fallingBy = [&](std::int64_t perDay) {
        std::vector<corvale::Snapshot> history;
        for (int day = 14; day >= 0; --day)
            history.push_back({monday - day * 86400.0, 100 * GB + day * perDay});
        return history;
    };
    model.disk.set({500 * GB, 100 * GB});
    model.lastScan.set(monday);
    // At 10 GB a day, 100 GB lasts 10 days, which lands on June 26.
    model.history.set(fallingBy(10 * GB));
    EXPECT_EQ(*model.head().right,
              u"100 GB free · full by "_s + Wording::dayMonth(monday + 10 * 86400.0));
    // Also checks the literal date, so that the dayMonth format itself is pinned, not just reused.
    EXPECT_EQ(*model.head().right, u"100 GB free · full by June 26"_s);
    // At 0.25 GB a day, 100 GB lasts 400 days. That is more than a year, so no date is named.
    model.history.set(fallingBy(GB / 4));
    EXPECT_EQ(*model.head().right, u"100 GB free"_s) << "400 days away";
}

TEST_F(HeadTest, RunningLine) {
    model.tab.set(Tab::running);
    // Before any look has ended, the line says it is looking. Once lastRunningLook is set, an idle
    // model says nothing is running. Setting isLookingRunning brings the looking text back.
    EXPECT_EQ(model.head(), Head{.left = u"Looking at what runs"_s}) << "no look has ended yet";
    model.lastRunningLook.set(monday);
    EXPECT_EQ(model.head(), Head{.left = u"Nothing left running"_s});
    model.isLookingRunning.set(true);
    EXPECT_EQ(model.head(), Head{.left = u"Looking at what runs"_s});

    // Item c is a server in the check group. It counts in "of 3", but its 4 GB and its day-old
    // start are left out. The figure is therefore 0.7 + 0.5 = 1.2 GB, and the oldest is a, at 3h
    // 12m.
    model.running.set(
        {runningItem("a", 700'000'000, monday - 3 * 3600 - 12 * 60),
         runningItem("b", 500'000'000, monday - 600),
         runningItem("c", 4 * GB, monday - 86400, std::nullopt, corvale::RunningItem::Kind::server,
                     corvale::RunningItem::Group::check)});
    const Head left = model.head();
    EXPECT_EQ(left.sentence(), u"Left running 1.2 GB RAM, uses RAM · 2 of 3 · oldest 3h 12m"_s);
    EXPECT_FALSE(left.isTrial);
    EXPECT_TRUE(left.tip && left.tip->startsWith(u"RAM, the working memory"_s));

    model.running.set({runningItem("a", 700'000'000)});
    EXPECT_EQ(model.head().right, u"uses RAM · 1 of 1"_s) << "no start time, no oldest";

    // The selected key matches no running item, so 0 MB is freed. The count in "by stopping 1"
    // still follows the size of the selection.
    model.runningSelected.set({"vanished"});
    EXPECT_EQ(model.head(), (Head{.left = u"You get back"_s,
                                  .right = u"by stopping 1"_s,
                                  .number = u"0"_s,
                                  .unit = u"MB RAM"_s,
                                  .isTrial = true}));
}

TEST_F(HeadTest, UsageLine) {
    model.tab.set(Tab::usage);
    const QString pace =
        u"At your pace of the last 15 min, measured on this computer. Change the pace in Settings."_s;
    struct Case {
        const char* what;
        std::vector<corvale::Forecast> forecasts;
        QString sentence;
        std::optional<QString> tip;
    };
    // Per the expected sentences, the forecast arguments are tool, window, percent used, reset
    // time and run-out time (or nullopt). Example: "used up" resets at monday + 3d − 3h 55m, which
    // is Monday 12:55 moved to Thursday 9:00 AM. The earliest run-out beats an earlier list
    // position. When nothing runs out, the earliest reset wins: Codex 5h at +1h, which is 1:55 PM.
    const Case table[] = {
        {"runs out today",
         {forecast(Tool::claude, Window::fiveHours, 60, monday + 4 * 3600, monday + 7800)},
         u"Claude 5h runs out at 3:05 PM, in 2h 10m"_s,
         pace},
        {"the first to run out wins",
         {forecast(Tool::codex, Window::week, 60, monday + 5 * 86400, monday + 9000),
          forecast(Tool::claude, Window::fiveHours, 60, monday + 4 * 3600, monday + 7800)},
         u"Claude 5h runs out at 3:05 PM, in 2h 10m"_s,
         pace},
        {"used up",
         {forecast(Tool::codex, Window::week, 100, monday + 3 * 86400 - 3 * 3600 - 55 * 60,
                   monday)},
         u"Codex week is back Thursday at 9:00 AM, in 2d"_s,
         u"When the limit starts over."_s},
        {"everything lasts",
         {forecast(Tool::claude, Window::week, 20, monday + 10 * 3600 + 5 * 60, std::nullopt),
          forecast(Tool::codex, Window::fiveHours, 40, monday + 3600, monday + 7200),
          forecast(Tool::claude, Window::fiveHours, 40, monday + 2 * 3600, std::nullopt)},
         u"Codex 5h resets at 1:55 PM, you'll make it"_s,
         pace},
    };
    for (const auto& [what, forecasts, sentence, tip] : table) {
        model.forecasts.set(forecasts);
        const Head head = model.head();
        EXPECT_EQ(head.sentence(), sentence) << what;
        EXPECT_EQ(head.tip, tip) << what;
        // The usage line is never a trial unless a pace trial is set.
        EXPECT_FALSE(head.isTrial) << what;
    }

    model.watches.set({Tool::claude});  // rebuilds the forecasts from the limits: set them again
    model.forecasts.set(table[3].forecasts);
    // With only Claude watched, the earliest reset is Claude 5h at +2h, which is 2:55 PM. Claude
    // week, at +10h 5m, comes later.
    EXPECT_EQ(model.head().sentence(), u"Claude 5h resets at 2:55 PM, you'll make it"_s)
        << "Codex is not watched";
}

TEST_F(HeadTest, UsageLineWithoutForecasts) {
    model.tab.set(Tab::usage);
    // isFirstFetch is a plain field, assigned directly rather than through set().
    model.isFirstFetch = true;
    EXPECT_EQ(model.head(),
              (Head{.left = u"Fetching your limits"_s, .right = u"first time only"_s}));
    model.isFirstFetch = false;
    EXPECT_EQ(model.head(), Head{.left = u"Fetching your limits"_s});
    model.hasAskedLimits.set(true);
    // Once limits have been asked for, an empty result reads as no usage, not as still fetching.
    EXPECT_EQ(model.head(), Head{.left = u"No usage found"_s});
    model.watches.set({});
    // An empty watch set outranks every fetch state.
    EXPECT_EQ(model.head(), Head{.left = u"Watching nothing"_s});
}

TEST_F(HeadTest, UsageLineDuringThePaceTrial) {
    model.tab.set(Tab::usage);
    const auto limit =
        forecast(Tool::claude, Window::fiveHours, 50, monday + 4 * 3600, monday + 2 * 3600);
    model.forecasts.set({limit});
    // The trial holds the limit and a dragged run-out instant of monday + 3h 35m. Added to 12:55
    // PM, that gives 4:30 PM, shown as the number "4:30" with the unit "PM".
    model.trial.set(AppModel::Trial{limit, monday + 3 * 3600 + 35 * 60});
    const Head head = model.head();
    EXPECT_EQ(head.left, u"Claude 5h lasts until"_s);
    EXPECT_EQ(head.number, u"4:30"_s);
    EXPECT_EQ(head.unit, u"PM"_s);
    // The right text is whatever Wording::advice gives for the trial instant measured against now,
    // so this test does not fix the wording.
    EXPECT_EQ(head.right, Wording::advice(limit, monday + 3 * 3600 + 35 * 60, monday));
    EXPECT_EQ(head.tip, u"Let go and it snaps back."_s);
    EXPECT_TRUE(head.isTrial);
}

TEST_F(HeadTest, UsageLineOnATwentyFourHourClock) {
    Wording::useLocale("en_GB", "America/New_York");
    model.tab.set(Tab::usage);
    model.forecasts.set(
        {forecast(Tool::claude, Window::fiveHours, 60, monday + 4 * 3600, monday + 7800)});
    // A 24-hour locale leaves the unit empty, so sentence() puts no space and no unit after
    // "15:05".
    EXPECT_EQ(model.head().unit, std::nullopt);
    EXPECT_EQ(model.head().sentence(), u"Claude 5h runs out at 15:05, in 2h 10m"_s);
}

TEST_F(HeadTest, CanGoCountsTheSafeRowsOnly) {
    // The two docker rows differ only in their row-level safety. Only the safe rows add up: 3 + 2
    // + 1 = 6 GB. The 40 GB review row is ignored.
    model.rows.set(
        {row(Category::caches, Safety::safe,
             {candidate("a", 3 * GB, Safety::safe, Category::caches),
              candidate("b", 2 * GB, Safety::safe, Category::caches)}),
         row(Category::docker, Safety::safe, {candidate("c", GB, Safety::safe, Category::docker)}),
         row(Category::docker, Safety::review,
             {candidate("d", 40 * GB, Safety::review, Category::docker)})});
    EXPECT_EQ(model.canGo(), 6 * GB);
}

TEST_F(HeadTest, GlancePriority) {
    struct Case {
        const char* what;
        std::vector<corvale::Forecast> forecasts;
        std::int64_t canGo;
        std::vector<corvale::Limit> limits;
        std::optional<QString> glance;
    };
    // These two times fall either side of the one-hour mark that makes a forecast urgent.
    const Date in59 = monday + 59 * 60, in61 = monday + 61 * 60;
    // The order is: a used-up limit first; then a run-out within the hour; then at least 1 GB that
    // can go; then any run-out time; then the most-used watched limit. In the "everything lasts"
    // case, Codex week's reset is already past, so its 42% reads as 0%. Claude 5h at 30% then
    // wins. A reset equal to now counts as passed.
    const Case table[] = {
        {"used up beats what can go",
         {forecast(Tool::claude, Window::fiveHours, 100, monday + 3600, monday)},
         50 * GB,
         {},
         u"out"_s},
        {"59 minutes beats what can go",
         {forecast(Tool::claude, Window::fiveHours, 90, monday + 3 * 3600, in59)},
         50 * GB,
         {},
         Wording::clock(in59, monday)},
        {"61 minutes: what can go first",
         {forecast(Tool::claude, Window::fiveHours, 90, monday + 3 * 3600, in61)},
         50 * GB,
         {},
         u"50 GB"_s},
        {"61 minutes with less than 1 GB to go",
         {forecast(Tool::claude, Window::fiveHours, 90, monday + 3 * 3600, in61)},
         GB - 1,
         {},
         Wording::clock(in61, monday)},
        {"1 GB exactly", {}, GB, {}, u"1 GB"_s},
        {"1 byte short of 1 GB", {}, GB - 1, {}, std::nullopt},
        {"everything lasts: the most used watched limit, one whose reset passed counting as reset",
         {forecast(Tool::claude, Window::fiveHours, 30, monday + 3600, std::nullopt)},
         0,
         {limit(Tool::claude, Window::fiveHours, 30, monday + 3600),
          limit(Tool::codex, Window::week, 42, monday - 60),
          limit(Tool::claude, Window::week, 12, monday + 3600)},
         u"30%"_s},
        {"a used-up limit whose reset has passed, before its tool answers again",
         {},
         0,
         {limit(Tool::codex, Window::week, 100, monday)},
         u"0%"_s},
        {"nothing known", {}, 0, {}, std::nullopt},
    };
    for (const auto& [what, forecasts, canGo, limits, glance] : table) {
        model.forecasts.set(forecasts);
        model.limits.set(limits);
        // Rows are only added when canGo is nonzero. The empty branch spells out its vector type
        // so both arms of the ternary agree.
        model.rows.set(
            canGo ? std::vector{row(Category::caches, Safety::safe,
                                    {candidate("a", canGo, Safety::safe, Category::caches)})}
                  : std::vector<AppModel::DiskRow>{});
        EXPECT_EQ(model.glance(), glance) << what;
    }

    // Runs after the "nothing known" case, with no forecasts, limits or rows left. The tip then
    // falls back to the app name.
    EXPECT_EQ(model.glanceTip(), u"Brindlecap"_s);
    model.limits.set({limit(Tool::codex, Window::fiveHours, 42, monday + 3600)});
    model.watches.set({Tool::claude});
    // Only the Codex limit is present, and it is not watched. The percent fallback therefore finds
    // nothing.
    EXPECT_EQ(model.glance(), std::nullopt) << "only watched limits count";
}

TEST_F(HeadTest, UrgentIsMeasuredAgainstTheModelsClock) {
    // The run-out is exactly one hour ahead, and that counts as urgent: the bound is inclusive.
    model.forecasts.set(
        {forecast(Tool::claude, Window::fiveHours, 90, monday + 3 * 3600, monday + 3600)});
    EXPECT_TRUE(model.urgent()) << "exactly an hour away";
    // Moving model.now back one second makes the gap 1h 1s, so the forecast is no longer urgent.
    model.now.set(monday - 1);
    EXPECT_FALSE(model.urgent());
    // Moving the harness clock forward would leave 59 minutes. urgent() still stays false, which
    // shows it reads model.now and not the clock.
    harness.clock->setNow(monday + 60);
    EXPECT_FALSE(model.urgent()) << "the present instant does not count";
}

TEST_F(HeadTest, GlanceTip) {
    model.rows.set(
        {row(Category::docker, Safety::safe,
             {candidate("a", 10 * GB, Safety::safe, Category::docker)}, "Docker build cache"),
         row(Category::xcode, Safety::safe, {candidate("b", 2 * GB, Safety::safe, Category::xcode)},
             "Xcode")});
    EXPECT_EQ(model.glanceTip(), u"12 GB can go: "_s + model.leftBehind() + u"."_s);

    // A used-up forecast outranks the disk tip. Note that the tip puts a narrow no-break space
    // (U+202F) before PM.
    model.forecasts.set({forecast(Tool::claude, Window::fiveHours, 100, monday + 7800, monday)});
    EXPECT_EQ(model.glanceTip(), u"Claude 5h is out. Back at 3:05\u202FPM, in 2h 10m."_s);

    // At 90% with 2h 10m left, the forecast is not urgent, so the disk tip keeps priority until
    // the rows are cleared.
    model.forecasts.set(
        {forecast(Tool::claude, Window::fiveHours, 90, monday + 4 * 3600, monday + 7800)});
    EXPECT_EQ(model.glanceTip(), u"12 GB can go: "_s + model.leftBehind() + u"."_s)
        << "not urgent yet";
    model.rows.set({});
    EXPECT_EQ(model.glanceTip(), u"Claude 5h runs out at 3:05\u202FPM, in 2h 10m."_s);

    // The two forecasts tie on use and reset time. The expected tip names Codex week.
    model.forecasts.set({forecast(Tool::codex, Window::week, 42, monday + 86400, std::nullopt),
                         forecast(Tool::claude, Window::week, 42, monday + 86400, std::nullopt)});
    EXPECT_EQ(model.glanceTip(), u"Codex week is 42% used and lasts until the reset."_s);
}

TEST_F(HeadTest, LeftBehindShortensLongLists) {
    // Every row gets the same label, so the test compares against safeNames() rather than against
    // literal names.
    const auto safeRows = [](int count) {
        const Category categories[] = {Category::docker, Category::xcode, Category::caches,
                                       Category::models};
        std::vector<AppModel::DiskRow> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back(row(categories[i], Safety::safe,
                               {candidate(std::to_string(i), GB, Safety::safe, categories[i])},
                               "Docker build cache"));
        return rows;
    };
    model.rows.set(safeRows(3));
    EXPECT_EQ(model.leftBehind(), Wording::list(model.safeNames()));
    EXPECT_EQ(model.safeNames().size(), 3U);
    // With four names, only the first two are spelled out, followed by "and 2 more". With three,
    // all are listed through Wording::list.
    model.rows.set(safeRows(4));
    const auto names = model.safeNames();
    ASSERT_EQ(names.size(), 4U);
    EXPECT_EQ(model.leftBehind(), names[0] + u", "_s + names[1] + u", and 2 more"_s);
}
