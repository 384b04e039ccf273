// Start-up, the periodic tasks on fake time, and the running and disk watches with their signals.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "kit/fakes.h"
#include "kit/records.h"
#include "model/app_model.h"
#include "model/defaults.h"
#include "model/wording.h"

using namespace brindlecap;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using corvale::Category;
using corvale::RunningItem;
using corvale::Safety;
using nlohmann::json;
using testkit::candidate;
using testkit::row;
using testkit::runningItem;
using Tab = AppModel::Tab;
using Kind = RunningItem::Kind;

namespace {

// GB is decimal, so the wording tables read 600'000'000 bytes as 600 MB and two of them as 1.2 GB.
// day and week are seconds held as doubles, because a Date moves by seconds here: 15 s on the fake
// clock shows as t0 + 15.
constexpr std::int64_t GB = 1'000'000'000;
constexpr double day = 86400, week = 604800;

// Each test gets its own Harness. t0 is read from the fake clock when the fixture is built, before
// any advance, so every expected date is written relative to it. The locale and zone are fixed so
// that times and texts compare as literal strings.
struct Startup : ::testing::Test {
    testkit::Harness harness;
    const Date t0 = harness.clock->now();

    Startup() { Wording::useLocale("en_US", "America/New_York"); }

    AppModel& model() { return harness.model(); }
    // Runs one coroutine of the model to its end.
    void await(QCoro::Task<> task) {
        // If the coroutine is still suspended once the harness has settled, the check below fails
        // rather than the test reading a half-done result.
        harness.settle();
        EXPECT_TRUE(task.isReady());
    }
    // Counts every line the fake announcer recorded since the harness was made, so tests compare
    // it against an earlier count.
    std::size_t announced() const { return harness.announcer->said.size(); }
    // Moves the fake clock only, for example past a step's end or a once-a-day limit.
    void later(std::chrono::microseconds span) { harness.clock->advance(span); }
};

}  // namespace

TEST_F(Startup, EveryTaskBeginsRightAfterStart) {
    // The counters are atomic because the fakes may be called off the test's thread while the test
    // reads them.
    std::atomic<int> reads = 0, looks = 0;
    harness.usage->claude = [&](Date) {
        ++reads;
        return std::optional<std::vector<corvale::Limit>>();
    };
    harness.running->look = [&] {
        ++looks;
        return std::vector<RunningItem>();
    };
    harness.usage->presences[corvale::Tool::codex] = corvale::ToolPresence::found;
    model().start();
    harness.settle();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(looks, 1);
    // The running look and the disk watch each happen once. The disk watch also stores one
    // snapshot, and presence lists two tools, with codex taken from the fake.
    EXPECT_EQ(harness.disk->scans, 1) << "the first disk watch scans, panel or not";
    EXPECT_EQ(harness.disk->stored.size(), 1U);
    EXPECT_EQ(model().presence().at(corvale::Tool::codex), corvale::ToolPresence::found);
    EXPECT_EQ(model().presence().size(), 2U);
}

// Each fake blocks in pass() on its first call until the test opens its gate. The clock moves 100
// s while all three are blocked, so every first step ends at t0 + 100 and the periods count from
// there.
TEST_F(Startup, EachLoopSleepsFromTheEndOfItsStep) {
    // Each first step takes 100 s; the next one comes a whole period after it ended.
    testkit::Gate usageGate, runningGate, diskGate;
    std::atomic<int> reads = 0, looks = 0;
    harness.usage->claude = [&](Date) {
        if (++reads == 1) usageGate.pass();
        return std::optional<std::vector<corvale::Limit>>();
    };
    harness.running->look = [&] {
        if (++looks == 1) runningGate.pass();
        return std::vector<RunningItem>();
    };
    harness.disk->feed = [&](const corvale::ScanSettings&) {
        auto feed = std::make_unique<testkit::FakeFeed>();
        feed->results.push_back(corvale::ScanResult(Category::caches, {}));
        // The no-op deleter lets the feed share the gate on the test's stack without deleting it.
        // The gate outlives the feed because it lives in this test's frame.
        feed->gate = std::shared_ptr<testkit::Gate>(&diskGate, [](testkit::Gate*) {});
        return feed;
    };
    model().start();
    // Polls until all three fakes sit blocked inside their gates, so the clock move below falls in
    // the middle of the steps.
    testkit::waitUntil(
        [&] { return usageGate.reached() && runningGate.reached() && diskGate.reached(); });
    later(100s);
    usageGate.open();
    runningGate.open();
    diskGate.open();
    harness.settle();
    ASSERT_EQ(harness.disk->stored.size(), 1U);

    // The usage period is 300 s: 299 s after t0 + 100 gives no read, and one more second gives the
    // second read.
    harness.run(299s);
    EXPECT_EQ(reads, 1);
    harness.run(1s);
    EXPECT_EQ(reads, 2) << "300 s after the refresh ended";

    // Clock time is 400 s after the steps ended: 299 + 1 + 1499 = 1799, so the 1800 s loops are
    // one second short.
    harness.run(1499s);
    EXPECT_EQ(looks, 1);
    EXPECT_EQ(harness.disk->stored.size(), 1U);
    harness.run(1s);
    EXPECT_EQ(looks, 2) << "1800 s after the look ended";
    EXPECT_EQ(harness.disk->stored.size(), 2U) << "1800 s after the disk watch ended";
    EXPECT_EQ(harness.disk->scans, 1) << "the last scan is not a day old";
}

TEST_F(Startup, TheClockMovesNowEveryFifteenSeconds) {
    model().start();
    harness.run(14'999ms);
    // now() moves only on the 15 s tick. At 14.999 s it still shows t0; at 15 s it shows t0 + 15.
    EXPECT_EQ(model().now(), t0);
    harness.run(1ms);
    EXPECT_EQ(model().now(), t0 + 15);
    harness.run(15s);
    EXPECT_EQ(model().now(), t0 + 30);
}

TEST_F(Startup, TheClockTickDropsTheForecastOfAWindowThatResetAndKeepsTheOthers) {
    using corvale::Limit;
    const std::vector<Limit> limits{
        Limit{corvale::Tool::claude, Limit::Window::fiveHours, std::nullopt, 100, t0 + 20},
        Limit{corvale::Tool::claude, Limit::Window::week, std::nullopt, 40, t0 + week - 3600}};
    harness.usage->claude = [&](Date) { return std::optional(limits); };  // read once, at start
    // Spent 890 s before the start: at the quarter-hour pace a rate measured again after 10 s
    // would fall to nothing.
    harness.usage->spend = [&](Date) {
        return corvale::Spending({"claude-sonnet-4"}, {{t0 - 890, 0, 10}});
    };
    model().start();
    harness.settle();
    ASSERT_EQ(model().forecasts().size(), 2U);
    // Copied by value, so the comparison after the ticks sees the forecast as it was first
    // computed.
    const corvale::Forecast weekly = model().forecasts().back();
    ASSERT_TRUE(weekly.runsOut);
    // The tick at 15 s sees now = t0 + 15, still before the five-hour reset at t0 + 20. The tick
    // at 30 s is the first one past it.
    harness.run(15s);
    EXPECT_EQ(model().forecasts().size(), 2U) << "the five-hour window resets at 20 s";
    harness.run(15s);
    ASSERT_EQ(model().forecasts().size(), 1U) << "dropped on the tick after its reset, with no read";
    EXPECT_EQ(model().forecasts().front(), weekly) << "the other one is not computed again";
}

TEST_F(Startup, RunOutsHoldBetweenRefreshes) {
    using corvale::Limit;
    // Half used, spent 890 s before the start: at the quarter-hour pace it runs out at t0 + 900.
    const Limit limit{corvale::Tool::claude, Limit::Window::fiveHours, std::nullopt, 50,
                      t0 + 4 * 3600};
    harness.usage->claude = [&](Date) { return std::optional(std::vector{limit}); };
    harness.usage->spend = [&](Date) {
        return corvale::Spending({"claude-sonnet-4"}, {{t0 - 890, 0, 10}});
    };
    model().start();
    harness.settle();
    ASSERT_EQ(model().forecasts().size(), 1U);
    ASSERT_EQ(model().forecasts().front().runsOut, t0 + 900);
    // Ticks run up to t0 + 240 against a run-out at t0 + 900, with the refresh at 300 s. Neither
    // the forecast, urgent() nor the glance text may change on a tick.
    const auto glance = model().glance();
    for (int tick = 1; tick <= 16; ++tick) {  // up to 240 s, before the next refresh
        harness.run(15s);
        ASSERT_EQ(model().forecasts().size(), 1U);
        EXPECT_EQ(model().forecasts().front().runsOut, t0 + 900) << tick;
        EXPECT_TRUE(model().urgent()) << tick;
        EXPECT_EQ(model().glance(), glance) << tick;
    }
}

// A run-out that has come moves the head on at the next tick, and the usage is read again at once.
TEST_F(Startup, APassedRunOutMovesOnAtTheNextTick) {
    using corvale::Limit;
    // 90 % used, spent 890 s before the start: at the quarter-hour pace it runs out at t0 + 100.
    const Limit limit{corvale::Tool::claude, Limit::Window::fiveHours, std::nullopt, 90,
                      t0 + 4 * 3600};
    int reads = 0;
    harness.usage->claude = [&](Date) {
        ++reads;
        return std::optional(std::vector{limit});
    };
    harness.usage->spend = [&](Date) {
        return corvale::Spending({"claude-sonnet-4"}, {{t0 - 890, 0, 10}});
    };
    // Setup is off and the usage tab is shown, the state in which the head's text is checked
    // below.
    model().isSetup.set(false);
    model().tab.set(Tab::usage);
    model().start();
    harness.settle();
    ASSERT_EQ(model().forecasts().size(), 1U);
    // Compared within 1e-6 because the run-out time comes out of floating-point rate arithmetic.
    ASSERT_NEAR(*model().forecasts().front().runsOut, t0 + 100, 1e-6);
    // At t0 + 90 the run-out at t0 + 100 is still ahead, so the head still says it runs out and no
    // extra read has been made.
    harness.run(90s);
    EXPECT_EQ(reads, 1) << "nothing read before its moment";
    EXPECT_TRUE(model().head().left.contains(u"runs out"_s));
    // The tick at t0 + 105 is the first with now past t0 + 100. It triggers a read at once instead
    // of waiting for the refresh at 300 s, and the new forecast has no run-out behind now.
    harness.run(15s);  // the tick at 105 s
    EXPECT_EQ(reads, 2) << "read again at once, not at the next refresh";
    const auto& moved = model().forecasts().front();
    EXPECT_FALSE(moved.runsOut && *moved.runsOut <= model().now()) << "no run-out in the past";
    EXPECT_NE(model().head().right, u"in 0 min"_s);
}

TEST_F(Startup, TheClockFollowsTheMachinesTimeZone) {
    model().start();
    harness.settle();
    // The u202F is the narrow no-break space the en_US time format puts before AM.
    EXPECT_EQ(Wording::time(t0), u"11:06\u202FAM"_s);
    harness.clock->setZone("Asia/Tokyo");
    // A zone change reaches Wording only on the 15 s tick: at 14 s New York's 11:06 AM still
    // shows, and at 15 s Tokyo's 12:06 AM does.
    harness.run(14s);
    EXPECT_EQ(Wording::time(t0), u"11:06\u202FAM"_s) << "followed on the clock's tick";
    harness.run(1s);
    EXPECT_EQ(Wording::timeZoneName(), u"Asia/Tokyo"_s);
    EXPECT_EQ(Wording::time(t0), u"12:06\u202FAM"_s);
    // An unknown zone name is ignored on the next tick, and the last known zone stays.
    harness.clock->setZone("No/Such_Zone");
    harness.run(15s);
    EXPECT_EQ(Wording::timeZoneName(), u"Asia/Tokyo"_s) << "a name nobody knows changes nothing";
}

TEST_F(Startup, ASecondStartStartsNothing) {
    std::atomic<int> looks = 0;
    harness.running->look = [&] {
        ++looks;
        return std::vector<RunningItem>();
    };
    // The second start must not start a second set of loops. One look and one snapshot after
    // start, and exactly one more of each after 1800 s, show that only one set runs.
    model().start();
    model().start();
    harness.settle();
    EXPECT_EQ(looks, 1);
    EXPECT_EQ(harness.disk->stored.size(), 1U);
    harness.run(1800s);
    EXPECT_EQ(looks, 2);
    EXPECT_EQ(harness.disk->stored.size(), 2U);
}

TEST_F(Startup, LegacyKeysAreForgottenAllOrNone) {
    struct Case {
        json keys;
        std::vector<std::string> forgotten;
    };
    // A keys value yields forgotten ids only when it is an array whose every element has a string
    // id. A missing id, a numeric id or a bare object yields none. The last entry is a JSON
    // string, since building json from a string literal does not parse it.
    const Case table[] = {
        {json::parse(R"([{"id": "A1"}, {"id": "B2", "name": "old"}])"), {"A1", "B2"}},
        {json::parse(R"([{"id": "A1"}, {"name": "no id"}])"), {}},
        {json::parse(R"([{"id": 7}])"), {}},
        {json::parse(R"({"id": "A1"})"), {}},
        {"[{\"id\": \"A1\"}", {}},
    };
    // Each case uses a fresh harness so that defaults removed or kept by one case cannot affect
    // the next.
    for (const auto& [keys, forgotten] : table) {
        testkit::Harness fresh;
        fresh.defaults->setData("keys", keys);
        fresh.defaults->setString("currency", "EUR");
        fresh.defaults->setData("rate", 0.9);
        fresh.model().start();
        // Checked before settle, so the forgetting and the removal of all three old keys happen
        // within start() itself. The settle after lets the started loops finish before the harness
        // goes.
        EXPECT_EQ(fresh.usage->forgotten, forgotten) << keys.dump();
        for (const char* key : {"keys", "currency", "rate"})
            EXPECT_FALSE(fresh.defaults->contains(key)) << key;
        fresh.settle();
    }
}

TEST(RunningSignal, Wording) {
    Wording::useLocale("en_US", "America/New_York");
    testkit::Harness harness;
    struct Case {
        std::vector<RunningItem> items;
        QString text;
    };
    // Each item defaults to 300 MB, so counts map straight to totals: three items give 900 MB.
    const auto item = [](Kind kind, std::optional<std::string> maker,
                         std::int64_t memory = 300'000'000) {
        return runningItem("x", memory, std::nullopt, std::move(maker), kind);
    };
    // When all items share a maker, the maker is named and its text goes through
    // Wording::isolated. Mixed or missing makers drop the name. Mixed kinds become "things", and a
    // single item reads "A …".
    const Case table[] = {
        {{item(Kind::server, "M", 600'000'000), item(Kind::server, "M", 600'000'000)},
         Wording::isolated(u"M"_s) + u" left 2 dev servers running: 1.2 GB RAM"_s},
        {{item(Kind::simulator, std::nullopt, 3 * GB)}, u"A simulator left running: 3 GB RAM"_s},
        {{item(Kind::server, std::nullopt), item(Kind::simulator, std::nullopt),
          item(Kind::container, std::nullopt)},
         u"3 things left running: 900 MB RAM"_s},
        {{item(Kind::server, "M"), item(Kind::container, "M")},
         Wording::isolated(u"M"_s) + u" left 2 things running: 600 MB RAM"_s},
        {{item(Kind::server, "M"), item(Kind::server, "N")},
         u"2 dev servers left running: 600 MB RAM"_s},
        {{item(Kind::server, std::nullopt), item(Kind::server, std::nullopt)},
         u"2 dev servers left running: 600 MB RAM"_s},
        {{item(Kind::server, "M"), item(Kind::server, std::nullopt)},
         u"2 dev servers left running: 600 MB RAM"_s},
        {{item(Kind::container, std::nullopt)}, u"A container left running: 300 MB RAM"_s},
        {{item(Kind::container, "Codex"), item(Kind::container, "Codex")},
         Wording::isolated(u"Codex"_s) + u" left 2 containers running: 600 MB RAM"_s},
        {{item(Kind::simulator, "Codex"), item(Kind::simulator, "Codex")},
         Wording::isolated(u"Codex"_s) + u" left 2 simulators running: 600 MB RAM"_s},
        {{item(Kind::server, "Claude Code")},
         Wording::isolated(u"Claude Code"_s) + u" left a dev server running: 300 MB RAM"_s},
    };
    for (const auto& [items, text] : table) EXPECT_EQ(harness.model().runningSignal(items), text);
}

TEST_F(Startup, RunningWatchCountsItemsOlderThanFourHours) {
    struct Case {
        std::vector<RunningItem> items;
        bool signalled;
    };
    // The cut-off is strict: an item started exactly 14400 s before t0 is not counted and one
    // started 14401 s before is. Items with no start date, or in the check group even a day old,
    // never count.
    const Case table[] = {
        {{runningItem("a", GB, t0 - 14400)}, false},
        {{runningItem("a", GB, t0 - 14401)}, true},
        {{runningItem("a", GB)}, false},
        {{runningItem("a", GB, t0 - day, std::nullopt, Kind::server, RunningItem::Group::check)},
         false},
    };
    for (const auto& [items, signalled] : table) {
        testkit::Harness fresh;
        // Each case's items are copied into the fake, so every look returns the same list.
        fresh.running->look = [items = items] { return items; };
        auto& m = fresh.model();
        // The task is held until settle so that the watch runs to its end. When a signal is
        // raised, lastRunningAlert is stored too.
        const auto task = m.watchRunning();
        fresh.settle();
        EXPECT_EQ(m.signal().has_value(), signalled);
        EXPECT_EQ(fresh.defaults->date("lastRunningAlert").has_value(), signalled);
        if (signalled) {
            EXPECT_EQ(m.signal(), u"A dev server left running: 1 GB RAM"_s);
            EXPECT_EQ(m.signalTab(), Tab::running);
        }
    }
}

TEST_F(Startup, RunningSignalComesOnceADay) {
    harness.running->look = [this] { return std::vector{runningItem("a", GB, t0 - day)}; };
    // The first alert stores its time, t0, which later watches compare against.
    await(model().watchRunning());
    EXPECT_EQ(announced(), 1U);
    EXPECT_EQ(harness.defaults->date("lastRunningAlert"), t0);

    later(1800s);
    await(model().watchRunning());
    EXPECT_EQ(announced(), 1U);
    // At 1800 + (86400 − 1800) = exactly 86400 s after the last alert nothing is said. One more
    // second passes the strictly-greater-than-a-day rule.
    later(std::chrono::seconds(static_cast<int>(day) - 1800));
    await(model().watchRunning());
    EXPECT_EQ(announced(), 1U) << "exactly a day later";
    later(1s);
    await(model().watchRunning());
    EXPECT_EQ(announced(), 2U);

    // The restarted harness keeps its defaults, so the stored alert time still holds back a new
    // one.
    harness.restart();
    await(model().watchRunning());
    EXPECT_EQ(announced(), 2U) << "remembered across launches";
}

TEST_F(Startup, RunningWatchWithSignalsOffOrThePanelOpen) {
    harness.running->look = [this] { return std::vector{runningItem("a", GB, t0 - day)}; };
    // The running watch also obeys diskSignals. With it off, the watch still looks and fills
    // running(), but says nothing and stores no alert date.
    model().diskSignals.set(false);
    await(model().watchRunning());
    EXPECT_EQ(model().running().size(), 1U) << "it still looks";
    EXPECT_EQ(announced(), 0U);
    EXPECT_FALSE(harness.defaults->date("lastRunningAlert"));

    model().diskSignals.set(true);
    // With the panel open, a due alert is not announced, yet its date is stored, so the next day's
    // limit counts from now.
    model().isOpen.set(true);
    await(model().watchRunning());
    EXPECT_EQ(announced(), 0U);
    EXPECT_EQ(harness.defaults->date("lastRunningAlert"), t0)
        << "due, so remembered though not shown";
}

TEST_F(Startup, DiskWatchKeepsTheHistory) {
    // The second value of the fake is the free space the model reports. The snapshot stored with
    // it is {t0, 321 GB}.
    harness.disk->free = {500 * GB, 321 * GB};
    await(model().watchDisk());
    EXPECT_EQ(model().disk().free, 321 * GB);
    const std::vector<corvale::Snapshot> one{{t0, 321 * GB}};
    EXPECT_EQ(model().history(), one);

    // When writing the history fails, the model keeps its earlier history instead of adding the
    // new snapshot only in memory.
    harness.disk->historyFails = true;
    later(1800s);
    await(model().watchDisk());
    EXPECT_EQ(model().history(), one) << "an unwritten history stays as it was";
}

TEST_F(Startup, DiskWatchScansWhenTheLastScanIsADayOld) {
    await(model().watchDisk());
    EXPECT_EQ(harness.disk->scans, 1);
    // The scan rule is strict too: exactly 86400 s after the last scan there is no scan, and one
    // second more brings one.
    later(std::chrono::seconds(static_cast<int>(day)));
    await(model().watchDisk());
    EXPECT_EQ(harness.disk->scans, 1) << "a day exactly";
    later(1s);
    await(model().watchDisk());
    EXPECT_EQ(harness.disk->scans, 2);
}

TEST_F(Startup, DiskAlerts) {
    // Low: under the 50 GB threshold.
    harness.disk->free = {500 * GB, 10 * GB};
    await(model().watchDisk());
    EXPECT_EQ(model().signal(), u"Only 10 GB free on your disk"_s);
    EXPECT_EQ(model().signalTab(), Tab::disk);
    EXPECT_EQ(harness.defaults->date("lastAlert"), t0);

    // Full soon: 100 GB left, 10 GB more used every day of the last two weeks.
    testkit::Harness filling;
    // The snapshots run from 14 days back at 240 GB free down to yesterday at 110 GB, a steady 10
    // GB a day. A second harness is used so the first one's alert date cannot hold this signal
    // back.
    for (int back = 14; back >= 1; --back)
        filling.disk->stored.push_back({t0 - back * day, 100 * GB + back * 10 * GB});
    const auto task = filling.model().watchDisk();
    filling.settle();
    EXPECT_EQ(filling.model().signal(), u"Your disk is full by June 25"_s);
    EXPECT_EQ(filling.defaults->date("lastAlert"), t0);
}

TEST_F(Startup, WeeklyLineComesOnceAWeekBesideTheDiskAlert) {
    harness.disk->free = {500 * GB, 10 * GB};  // low space: an alert at most once a day
    harness.disk->feed = [](const corvale::ScanSettings&) {
        auto feed = std::make_unique<testkit::FakeFeed>();
        feed->results.push_back(corvale::ScanResult(
            Category::caches, {candidate("big", 25 * GB, Safety::safe, Category::caches)}));
        return feed;
    };
    // The low-space alert takes the first watch, so the clean line is not given and lastCleanAlert
    // stays unset.
    await(model().watchDisk());
    EXPECT_EQ(model().signal(), u"Only 10 GB free on your disk"_s);
    EXPECT_FALSE(harness.defaults->date("lastCleanAlert"));

    later(1800s);
    // Half an hour later the low alert is already spent for the day, so the weekly clean line is
    // said and stamped t0 + 1800.
    await(model().watchDisk());
    EXPECT_EQ(model().signal(), u"Caches: 25 GB can go"_s) << "in the day after the alert";
    EXPECT_EQ(harness.defaults->date("lastCleanAlert"), t0 + 1800);

    const auto before = announced();
    // This reaches t0 + week − 60. The free space is raised so that no low alert interferes, and
    // the next watch at t0 + week + 1740 is still before t0 + 1800 + week.
    later(std::chrono::seconds(static_cast<int>(week) - 1800 - 60));
    harness.disk->free = {500 * GB, 400 * GB};
    await(model().watchDisk());
    later(1800s);
    await(model().watchDisk());
    EXPECT_EQ(announced(), before) << "within a week";
    // Now well past a week since t0 + 1800, so exactly one new line is announced.
    later(std::chrono::seconds(static_cast<int>(week)));
    await(model().watchDisk());
    EXPECT_EQ(announced(), before + 1);
}

TEST_F(Startup, DiskWatchWithSignalsOff) {
    harness.disk->free = {500 * GB, 10 * GB};
    // Signals off stops only the alerts: the scan and the stored snapshot still happen.
    model().diskSignals.set(false);
    await(model().watchDisk());
    EXPECT_EQ(harness.disk->scans, 1);
    EXPECT_EQ(harness.disk->stored.size(), 1U);
    EXPECT_EQ(announced(), 0U);
    EXPECT_FALSE(harness.defaults->date("lastAlert"));
    EXPECT_FALSE(harness.defaults->date("lastCleanAlert"));
}

namespace {

// A safe row of `bytes` in the given category, its item made by `maker` and used at `used`.
AppModel::DiskRow safeRow(Category category, std::int64_t bytes,
                          std::optional<Date> used = std::nullopt,
                          std::optional<std::string> maker = std::nullopt) {
    // The row holds one candidate carrying all the bytes, so `bytes` is what the row offers to
    // free.
    return row(category, Safety::safe,
               {candidate("item", bytes, Safety::safe, category, used, std::move(maker))});
}

}  // namespace

TEST_F(Startup, WeekSignalThresholds) {
    struct Case {
        const char* what;
        std::optional<std::int64_t> added;
        std::int64_t canGo;
        std::optional<QString> line;
    };
    const Case table[] = {
        {"growth line at its edges", 5 * GB, GB, u"5 GB added this week, 1 GB can go"_s},
        {"just short of both", 5 * GB - 1, 20 * GB - 1, std::nullopt},
        {"growth but too little to go", 5 * GB, GB - 1, std::nullopt},
        {"clean line at its edge", std::nullopt, 20 * GB, u"Caches: 20 GB can go"_s},
        {"little growth, much to go", 5 * GB - 1, 20 * GB, u"Caches: 20 GB can go"_s},
    };
    for (const auto& [what, added, canGo, line] : table) {
        // The history starts 6.5 days back at 300 GB free. When `added` is set, a snapshot at t0
        // has that much less free space, which is the growth this week.
        std::vector<corvale::Snapshot> history{{t0 - 6.5 * day, 300 * GB}};
        // The thresholds, as the edges in the table show: the growth line needs at least 5 GB
        // added and 1 GB to go. Without growth, the clean line needs at least 20 GB to go.
        if (added) history.push_back({t0, 300 * GB - *added});
        model().history.set(history);
        model().rows.set({safeRow(Category::caches, canGo)});
        EXPECT_EQ(model().weekSignal(), line) << what;
    }
}

TEST_F(Startup, AddedSignalNamesTheMakerThatAddedHalf) {
    const Date recent = t0 - 3600;
    model().now.set(t0);
    // Only the caches row is safe, so "can go" is 2 GB. The review build folders count only toward
    // who made them.
    model().rows.set(
        {safeRow(Category::caches, 2 * GB),
         row(Category::buildFolders, Safety::review,
             {candidate("a", 3 * GB, Safety::review, Category::buildFolders, recent, "Claude Code"),
              candidate("b", 2 * GB, Safety::review, Category::buildFolders, recent, "Claude Code"),
              candidate("c", 4 * GB, Safety::review, Category::buildFolders, recent, "Codex")})});
    // Items used an hour ago by Claude Code make up 3 + 2 = 5 GB, exactly half of 10 GB, so it is
    // named. One byte more of growth makes 5 GB less than half, and the line names nobody.
    EXPECT_EQ(model().addedSignal(10 * GB),
              Wording::isolated(u"Claude Code"_s) + u" added 10 GB this week, 2 GB can go"_s);
    EXPECT_EQ(model().addedSignal(10 * GB + 1), u"10 GB added this week, 2 GB can go"_s);

    model().rows.set(
        {row(Category::buildFolders, Safety::review,
             {candidate("a", 9 * GB, Safety::review, Category::buildFolders, t0 - week, "Codex"),
              candidate("b", 9 * GB, Safety::review, Category::buildFolders, std::nullopt, "Codex"),
              candidate("c", 9 * GB, Safety::review, Category::buildFolders, recent)})});
    // 9 GB is more than half of 6 GB, yet nothing is named. One item was used a week ago, one
    // never, and one has no maker. No row is safe, so 0 MB can go.
    EXPECT_EQ(model().addedSignal(6 * GB), u"6 GB added this week, 0 MB can go"_s)
        << "used a week ago, never, or by nobody named";
}

TEST_F(Startup, CleanSignalNamesTheFirstTwoSafeNames) {
    std::vector<corvale::Candidate> folders;
    for (int i = 0; i < 12; ++i) folders.push_back(candidate(std::to_string(i), GB));
    // All three safe rows are summed, 12 + 10 + 2 = 24 GB, but only the first two are named. Build
    // folders are counted by items, while caches and the Trash are named alone.
    model().rows.set({row(Category::buildFolders, Safety::safe, folders),
                      safeRow(Category::caches, 10 * GB), safeRow(Category::trash, 2 * GB)});
    EXPECT_EQ(model().cleanSignal(), u"12 build folders and caches: 24 GB can go"_s);
    model().rows.set({safeRow(Category::caches, 22 * GB), safeRow(Category::trash, 2 * GB)});
    EXPECT_EQ(model().cleanSignal(), u"Caches and the Trash: 24 GB can go"_s);
}
