/*
 * Tests the Running tab of AppModel against a fake scanner and stopper installed on the test
 * harness. A look fills the running list from the scanner, ticks pick items by id, and a stop goes
 * through the ticked items and then starts a new look. The Scanner helper keeps a mutable found
 * list that the stopper edits, so each later look shows what a stop left. A testkit::Gate holds a
 * look or a stop partway through, so the tests can inspect the model while it is under way. The
 * harness clock drives the twenty-second rule for repeat looks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <mutex>

#include "kit/fakes.h"
#include "model/app_model.h"
#include "model/wording.h"

using namespace brindlecap;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using corvale::Date;
using corvale::RunningItem;
using Items = std::vector<RunningItem>;
using Ids = std::set<std::string>;

namespace {

// The title "Server <id>" is what the stop hints name, as the expected strings later show.
RunningItem item(const std::string& id, std::int64_t memory = 0,
                 RunningItem::Group group = RunningItem::Group::leftRunning) {
    RunningItem made;
    made.id = id;
    made.title = "Server " + id;
    made.memory = memory;
    made.group = group;
    return made;
}

// Gathers ids into a set, so order and duplicates are lost; use running()[i] to check order.
Ids ids(const Items& items) {
    Ids made;
    for (const auto& item : items) made.insert(item.id);
    return made;
}

// What runs: each look finds what is here (and is counted), and what stops leaves it.
struct Scanner {
    // What the next look returns; a stop that succeeds removes its item here.
    Items found;
    // Atomic because the gated tests read it while a look may be under way on another thread.
    std::atomic<int> looks = 0;
    explicit Scanner(testkit::Harness& harness) {
        harness.running->look = [this] {
            ++looks;
            return found;
        };
        // The default stopper always succeeds, returning no problem text, and drops the item from
        // found.
        harness.running->stopOne = [this](const RunningItem& it) {
            stopped(it);
            return std::optional<std::string>();
        };
    }
    void stopped(const RunningItem& it) {
        // Removes every entry with the stopped item's id.
        std::erase_if(found, [&](const RunningItem& there) { return there.id == it.id; });
    }
};

// A model that has looked once and found `items`.
AppModel& lookedAt(testkit::Harness& harness, Scanner& scanner, Items items) {
    // Settling before the return means the look's result is already in the model when the test
    // begins.
    scanner.found = std::move(items);
    AppModel& m = harness.model();
    m.lookRunning();
    harness.settle();
    return m;
}

}  // namespace

TEST(RunningLook, TheTabLooksAgainOnlyMoreThanTwentySecondsAfterTheLastLook) {
    testkit::Harness harness;
    Scanner scanner(harness);
    AppModel& m = harness.model();
    // With no earlier look, refreshRunning looks at once and stamps the clock's time.
    m.refreshRunning();  // never looked: looks
    harness.settle();
    EXPECT_EQ(scanner.looks, 1);
    EXPECT_EQ(m.lastRunningLook(), harness.clock->now());

    // At exactly 20 s no look happens; at 21 s one does, so the rule is strictly more than twenty
    // seconds.
    harness.clock->advance(20s);
    m.refreshRunning();
    harness.settle();
    EXPECT_EQ(scanner.looks, 1) << "exactly 20 s";
    harness.clock->advance(1s);
    m.refreshRunning();
    harness.settle();
    EXPECT_EQ(scanner.looks, 2);
}

TEST(RunningLook, OneAtATimeAndTheHintFollowsIt) {
    testkit::Harness harness;
    Scanner scanner(harness);
    auto gate = std::make_shared<testkit::Gate>();
    // Holds the look at the gate until the test opens it, so the model can be checked mid-look.
    harness.running->look = [&, gate] {
        ++scanner.looks;
        gate->pass();
        return scanner.found;
    };
    AppModel& m = harness.model();
    const auto looking = u"Looking at dev servers, simulators and containers."_s;
    // The hint says it is looking even before the first look.
    EXPECT_EQ(m.defaultRunningHint(), looking) << "before the first look";

    m.lookRunning();
    EXPECT_TRUE(m.isLookingRunning());
    // A look is under way, so this and refreshRunning start no other; looks stays 1.
    m.lookRunning();  // under way already: returns at once
    m.refreshRunning();
    testkit::waitUntil([&] { return gate->reached(); });
    EXPECT_EQ(m.defaultRunningHint(), looking);
    gate->open();
    harness.settle();
    EXPECT_EQ(scanner.looks, 1);
    EXPECT_FALSE(m.isLookingRunning());
    // An empty result gives the empty-list hint.
    EXPECT_EQ(m.defaultRunningHint(), u"No dev servers, simulators or containers left running."_s);

    scanner.found = {item("a")};
    m.lookRunning();
    harness.settle();
    // With an item listed, the hint turns into the instruction to tick.
    EXPECT_EQ(m.defaultRunningHint(),
              u"Tick what can stop. Stop asks it to quit; nothing is deleted."_s);
}

TEST(RunningLook, ReplacesTheListPrunesTicksAndGroups) {
    testkit::Harness harness;
    Scanner scanner(harness);
    AppModel& m =
        lookedAt(harness, scanner, {item("a"), item("b", 0, RunningItem::Group::check), item("c")});
    EXPECT_EQ(ids(m.leftRunning()), (Ids{"a", "c"}));
    // Ticks are kept by id even for ids that are not listed (ghost), and b can be ticked though it
    // is in another group; runningSelection maps only the ids that are listed.
    m.chooseRunning({"a", "b", "ghost"}, true);
    EXPECT_EQ(m.runningSelected(), (Ids{"a", "b", "ghost"})) << "ids need not be listed";
    EXPECT_EQ(ids(m.runningSelection()), (Ids{"a", "b"}));
    // Passing false unticks the given ids.
    m.chooseRunning({"b"}, false);
    EXPECT_EQ(m.runningSelected(), (Ids{"a", "ghost"}));

    // After a look, only ticks of listed items survive: b is gone and ghost goes too, leaving
    // {"a"}.
    scanner.found = {item("c"), item("a")};
    m.lookRunning();
    harness.settle();
    EXPECT_EQ(m.runningSelected(), Ids{"a"}) << "a tick whose item is gone goes with it";
    ASSERT_EQ(m.running().size(), 2u);
    EXPECT_EQ(m.running()[0].id, "c") << "in the scanner's order";
}

// An item Stop cannot end (it says where to stop it instead) is never ticked nor stopped.
TEST(RunningLook, WhatStopCannotEndIsNeverTicked) {
    testkit::Harness harness;
    Scanner scanner(harness);
    RunningItem kept = item("kept");
    // A non-empty stopElsewhere marks an item that Stop will not end.
    kept.stopElsewhere = "Stop can't end it safely: stop it in XTerm.";
    AppModel& m = lookedAt(harness, scanner, {item("a"), kept});
    // The tick on kept is refused, while a's is kept.
    m.chooseRunning({"a", "kept"}, true);
    EXPECT_EQ(m.runningSelected(), Ids{"a"});
    EXPECT_EQ(ids(m.runningSelection()), Ids{"a"});

    // An item that can no longer be stopped loses its tick with the next look.
    RunningItem now = item("a");
    // a now carries the same stopElsewhere text, so the next look drops its tick.
    now.stopElsewhere = kept.stopElsewhere;
    scanner.found = {now, kept};
    m.lookRunning();
    harness.settle();
    EXPECT_TRUE(m.runningSelected().empty());
    // With nothing ticked, stopRunning starts nothing and stopping stays nullopt.
    m.stopRunning();
    EXPECT_EQ(m.stopping(), std::nullopt) << "nothing to stop";
}

TEST(RunningMeta, AgeAndMaker) {
    // A fixed locale and time zone keep the wording the same on any machine.
    Wording::useLocale("en_US", "America/New_York");
    testkit::Harness harness;
    AppModel& m = harness.model();
    const Date now = m.now();
    // The expected age for an item started two hours before now, built with the same call the
    // model uses.
    const QString age = Wording::distance(now - 7200, now, true, false);
    struct Case {
        std::optional<Date> started;
        std::optional<std::string> maker, origin;
        QString meta;
    };
    // Cases: age and maker are joined by " · "; a maker hides the origin; the origin shows only
    // without a maker; the age shows alone; with none of them the meta is an empty QString.
    const Case table[] = {
        {now - 7200, "Codex", "started in tmux",
         age + u" · made by "_s + Wording::isolated(u"Codex"_s)},
        {std::nullopt, "Claude Code", "started in tmux",
         u"made by "_s + Wording::isolated(u"Claude Code"_s)},
        {std::nullopt, std::nullopt, "started in tmux", Wording::isolated(u"started in tmux"_s)},
        {now - 7200, std::nullopt, std::nullopt, age},
        {std::nullopt, std::nullopt, std::nullopt, QString()},
    };
    for (const Case& c : table) {
        RunningItem listed = item("a");
        listed.started = c.started;
        listed.maker = c.maker;
        listed.origin = c.origin;
        EXPECT_EQ(m.meta(listed), c.meta);
    }
}

TEST(RunningStop, OutcomesWordedAndStoppedItemsLeaveTheList) {
    Wording::useLocale("en_US", "America/New_York");
    struct Case {
        const char* name;
        std::set<std::string> failing;
        Ids left;
        QString hint;
    };
    const QString problem = QString::fromUtf8(corvale::RunningStopper::processKeptRunning);
    // Memories are a 50 MB, b 70 MB, c 40 MB and d 1 MB. If b fails, a and c free 90 MB. If all
    // fail, no count appears and only the first failure, Server a, is named. If all stop,
    // 160,000,000 bytes are worded as 0.2 GB. d is never ticked, so it always stays.
    const Case table[] = {
        {"the second fails",
         {"b"},
         {"b", "d"},
         u"2 stopped, 90 MB RAM free again. "_s + Wording::isolated(u"Server b"_s) + u": "_s +
             problem},
        {"all fail",
         {"a", "b", "c"},
         {"a", "b", "c", "d"},
         Wording::isolated(u"Server a"_s) + u": "_s + problem},
        {"all stop", {}, {"d"}, u"3 stopped, 0.2 GB RAM free again."_s},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        testkit::Harness harness;
        Scanner scanner(harness);
        // Failing ids return the problem text and stay listed; the others succeed and leave found.
        harness.running->stopOne = [&](const RunningItem& it) -> std::optional<std::string> {
            if (c.failing.contains(it.id)) return problem.toStdString();
            scanner.stopped(it);
            return std::nullopt;
        };
        AppModel& m = lookedAt(harness, scanner,
                               {item("a", 50'000'000), item("b", 70'000'000), item("c", 40'000'000),
                                item("d", 1'000'000)});
        // ghost matches no listed item, so the progress total is 3, not 4.
        m.chooseRunning({"a", "b", "c", "ghost"}, true);
        m.stopRunning();
        // Progress {0, 3} is set before anything runs, right as stopRunning returns.
        EXPECT_EQ(m.stopping(), (AppModel::Progress{0, 3}));
        harness.settle();
        EXPECT_EQ(m.stopping(), std::nullopt);
        EXPECT_EQ(ids(m.running()), c.left);
        EXPECT_TRUE(m.runningSelected().empty())
            << "every item taken is unticked, and the look prunes the rest";
        EXPECT_EQ(m.runningHint(), c.hint) << "the look after the stop keeps it";
        // Two looks: the one in lookedAt and the one the stop's end starts.
        EXPECT_EQ(scanner.looks, 2) << "the stop's end looks at once";
        EXPECT_EQ(m.lastRunningLook(), harness.clock->now());
    }
}

// The last stop leaves nothing listed: the look it starts says "Looking" while it runs, and then
// that nothing is left.
TEST(RunningStop, AStopThatEndsLooksAgainAndTheHeadFollowsTheLook) {
    Wording::useLocale("en_US", "America/New_York");
    testkit::Harness harness;
    Scanner scanner(harness);
    AppModel& m = lookedAt(harness, scanner, {item("a", 50'000'000)});
    // Setup is marked done and the Running tab chosen, so head() describes the Running tab.
    m.isSetup.set(false);
    m.tab.set(AppModel::Tab::running);
    auto gate = std::make_shared<testkit::Gate>();
    // Gating only after the first look means the gate holds just the look that follows the stop.
    harness.running->look = [&, gate] {
        ++scanner.looks;
        gate->pass();
        return scanner.found;
    };
    m.chooseRunning({"a"}, true);
    m.stopRunning();
    ASSERT_TRUE(testkit::waitUntil([&] { return gate->reached(); }));
    // When that look starts, the stop has ended and the stopped item has left the list.
    EXPECT_EQ(m.stopping(), std::nullopt);
    EXPECT_TRUE(m.running().empty());
    EXPECT_TRUE(m.isLookingRunning());
    EXPECT_EQ(m.head(), AppModel::Head{.left = u"Looking at what runs"_s});
    gate->open();
    harness.settle();
    EXPECT_EQ(scanner.looks, 2);
    EXPECT_FALSE(m.isLookingRunning());
    EXPECT_EQ(m.head(), AppModel::Head{.left = u"Nothing left running"_s});
    EXPECT_EQ(m.defaultRunningHint(), u"No dev servers, simulators or containers left running."_s);
    // runningHint keeps the stop's result, while the default hint shows the empty state.
    EXPECT_EQ(m.runningHint(), u"1 stopped, 50 MB RAM free again."_s);
}

TEST(RunningFailures, AScannerOrStopperThatThrowsEndsTheLookOrTheStop) {
    testkit::Harness harness;
    Scanner scanner(harness);
    AppModel& m = lookedAt(harness, scanner, {item("a", 50'000'000), item("b", 1'000'000)});
    // A scanner that throws ends the look without changing the list.
    harness.running->look = []() -> Items { throw std::runtime_error("no process table"); };
    m.lookRunning();
    harness.settle();
    EXPECT_FALSE(m.isLookingRunning());
    EXPECT_EQ(ids(m.running()), (Ids{"a", "b"})) << "the list there was stays";

    // A stopper that throws counts as a failure for that item.
    harness.running->stopOne = [](const RunningItem&) -> std::optional<std::string> {
        throw std::runtime_error("lost");
    };
    m.chooseRunning({"a"}, true);
    m.stopRunning();
    harness.settle();
    EXPECT_EQ(m.stopping(), std::nullopt);
    // The hint names a with the stopper's kept-running text, as a returned problem would.
    EXPECT_EQ(ids(m.running()), (Ids{"a", "b"})) << "nothing is known to have stopped";
    EXPECT_EQ(m.runningHint(), Wording::isolated(u"Server a"_s) + u": "_s +
                                   QString::fromUtf8(corvale::RunningStopper::processKeptRunning));
    EXPECT_FALSE(m.isLookingRunning());
    // The stop's end still starts a look; it throws, yet lastRunningLook is stamped with the
    // current time.
    EXPECT_EQ(m.lastRunningLook(), harness.clock->now()) << "the failed look after it ended too";
}

// Progress reaches the model before the stopper touches the item it names.
TEST(RunningStop, ProgressIsShownBeforeEachItem) {
    testkit::Harness harness;
    Scanner scanner(harness);
    AppModel& m = lookedAt(harness, scanner, {item("a"), item("b"), item("c")});

    // What the model shows, mirrored for the stopper's thread.
    std::mutex lock;
    // Copies of what the model shows, read by the stopper under lock because it runs on another
    // thread.
    std::optional<AppModel::Progress> shownProgress;
    std::optional<QString> shownHint;
    const std::function<void()> read = [&] {
        const std::lock_guard guard(lock);
        shownProgress = m.stopping();
        shownHint = m.runningHint();
    };
    // The tracker must re-track itself from its own callback, and its address is not yet known
    // inside its own initializer, hence the pointer set just after.
    Tracker* self = nullptr;
    // Each change fires, re-arms and re-reads, so the mirror follows every change during the stop.
    Tracker mirror([&](Animation) { self->track(read); });
    self = &mirror;
    mirror.track(read);

    std::vector<std::pair<AppModel::Progress, QString>> seen;  // as each item is touched
    // Records what the model showed as the stopper reached each item; {-1, -1} would mean no
    // progress was showing.
    harness.running->stopOne = [&](const RunningItem&) {
        const std::lock_guard guard(lock);
        seen.emplace_back(shownProgress.value_or(AppModel::Progress{-1, -1}),
                          shownHint.value_or(QString()));
        return std::optional<std::string>();
    };
    m.chooseRunning({"a", "b", "c"}, true);
    m.stopRunning();
    harness.settle();
    const std::vector<std::pair<AppModel::Progress, QString>> expected{
        {{0, 3}, u"Server a"_s}, {{1, 3}, u"Server b"_s}, {{2, 3}, u"Server c"_s}};
    EXPECT_EQ(seen, expected);
}

TEST(RunningStop, NothingTickedNothingTwiceAndNoLookOrTicksMeanwhile) {
    testkit::Harness harness;
    Scanner scanner(harness);
    AppModel& m = lookedAt(harness, scanner, {item("a"), item("b")});

    // Ticks that match no item start no stop.
    m.chooseRunning({"ghost"}, true);
    m.stopRunning();
    EXPECT_EQ(m.stopping(), std::nullopt) << "ticks that match no item";

    auto gate = std::make_shared<testkit::Gate>();
    std::atomic<int> stops = 0;
    harness.running->stopOne = [&, gate](const RunningItem& it) {
        ++stops;
        gate->pass();
        scanner.stopped(it);
        return std::optional<std::string>();
    };
    m.chooseRunning({"a"}, true);
    m.stopRunning();
    // Waits until the stopper is inside its first item.
    testkit::waitUntil([&] { return gate->reached(); });
    // A second stopRunning during the stop is ignored, so stops stays 1.
    m.stopRunning();
    // Neither tick change takes effect mid-stop: b stays unticked, a stays ticked, and ghost stays
    // because no look has pruned it yet.
    m.chooseRunning({"b"}, true);
    m.chooseRunning({"a"}, false);
    EXPECT_EQ(m.runningSelected(), (Ids{"a", "ghost"})) << "ticks hold during a stop";
    // A look is refused while a stop runs.
    m.lookRunning();
    EXPECT_FALSE(m.isLookingRunning()) << "no look during a stop";
    gate->open();
    harness.settle();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(scanner.looks, 2) << "only the look the stop's end starts";
    EXPECT_EQ(ids(m.running()), Ids{"b"});
}
