/*
 * Tests the observation layer that the app model is built on. Observed values record which Tracker
 * read them while that tracker's closure runs in track. A Tracker fires its callback once, on the
 * first change of anything it read, passing the Animation in effect for that change, and then
 * waits until track is called again. Watch builds on this to run an action at once and then again
 * on the next turn of the task queue after a change. The Harness in the last two tests supplies
 * that queue, and settle runs its pending turns.
 */
#include "model/observation.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "kit/fakes.h"
#include "model/tasks.h"
#include "model/watch.h"

using namespace brindlecap;

namespace {

// Counts the changes a tracker saw, with their animations.
struct Seen {
    // Holds the animation of each firing, in the order the tracker fired.
    std::vector<Animation> changes;
    // Declared after changes, so the vector already exists when the callback that pushes into it
    // is built.
    Tracker tracker{[this](Animation animation) { changes.push_back(animation); }};
};

// A type without equality, as a scan's results are.
struct Opaque {
    // Has no equality operator, so every Observed of it below is declared with Notify::always.
    int value = 0;
};

}  // namespace

TEST(Observation, ATrackerFiresOnceOnTheFirstChangeOfWhatItRead) {
    Observed<int> read{1}, unread{2};
    Seen seen;
    // track runs the closure now; only read is registered, because unread is never called inside
    // it.
    seen.tracker.track([&] { (void)read(); });

    unread.set(3);
    EXPECT_TRUE(seen.changes.empty()) << "a value the closure did not read";
    read.set(4);
    // The tracker disarmed on the change to 4, so 5 adds nothing.
    read.set(5);
    EXPECT_EQ(seen.changes.size(), 1u) << "fires once, then waits to be tracked again";
    EXPECT_FALSE(seen.tracker.isArmed());

    // Re-tracking drops the old read of read and registers only unread.
    seen.tracker.track([&] { (void)unread(); });
    read.set(6);
    EXPECT_EQ(seen.changes.size(), 1u) << "tracking again replaces what was tracked";
    unread.set(7);
    EXPECT_EQ(seen.changes.size(), 2u);
}

TEST(Observation, AnEqualValueIsStoredSilentlyUnlessThePropertyAlwaysNotifies) {
    Observed<std::vector<int>> equalSilent{{1, 2}};
    Observed<std::vector<int>, Notify::always> always{{1, 2}};
    Observed<Opaque, Notify::always> opaque;
    Seen silent, loud, opaqueSeen;
    silent.tracker.track([&] { (void)equalSilent(); });
    loud.tracker.track([&] { (void)always(); });
    opaqueSeen.tracker.track([&] { (void)opaque(); });

    // {1, 2} equals the stored vector, so silent stays quiet, while always fires for the same
    // equal value.
    equalSilent.set({1, 2});
    always.set({1, 2});
    opaque.set(Opaque{});
    EXPECT_TRUE(silent.changes.empty());
    EXPECT_EQ(loud.changes.size(), 1u);
    EXPECT_EQ(opaqueSeen.changes.size(), 1u);

    // A different value both notifies and replaces the stored one.
    equalSilent.set({3});
    EXPECT_EQ(silent.changes.size(), 1u);
    EXPECT_EQ(equalSilent(), std::vector<int>{3});
}

TEST(Observation, TheDidSetHookRunsAfterEveryAssignmentWithThePreviousValue) {
    Observed<int> value{1};
    std::vector<std::pair<int, int>> calls;  // (previous, current)
    // The hook gets the previous value and reads the new one through value(); the expected list
    // shows it runs even for the equal set(1), giving (1, 1), and after modify, giving (2, 20).
    value.didSet([&](const int& previous) { calls.emplace_back(previous, value()); });
    value.set(1);
    value.set(2);
    value.modify([](int& v) { v *= 10; });
    // load stores 7 without calling the hook and without adding to calls.
    value.load(7);  // loading runs nothing
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {2, 20}}));
    EXPECT_EQ(value(), 7);
}

TEST(Observation, DerivedValuesAreTrackedOnTheirSources) {
    Observed<int> a{1}, b{2}, flag{0};
    // Reads b only while flag is set, as a derived value with a branch does.
    const auto derived = [&] { return flag() ? a() + b() : a(); };
    Seen seen;
    seen.tracker.track([&] { (void)derived(); });
    // flag is 0, so only flag and a were read and b's change goes unseen.
    b.set(3);
    EXPECT_TRUE(seen.changes.empty()) << "b was not read on this path";
    flag.set(1);
    ASSERT_EQ(seen.changes.size(), 1u);
    // The first firing disarmed the tracker; tracking again with flag at 1 now reads b as well.
    seen.tracker.track([&] { (void)derived(); });
    b.set(4);
    EXPECT_EQ(seen.changes.size(), 2u);
}

TEST(Observation, AChangeCarriesTheAnimationOfItsScope) {
    Observed<int> value;
    Seen seen;
    seen.tracker.track([&] { (void)value(); });
    {
        // Changes made inside this scope carry Spring{0.5, 0.7} as their animation.
        const AnimationScope outer(Spring{0.5, 0.7});
        {
            // A nested scope with nullopt overrides the outer one while it lives; once it ends the
            // outer spring is current again, as the first expected element shows.
            const AnimationScope inner(std::nullopt);
            EXPECT_EQ(AnimationScope::current(), std::nullopt);
        }
        value.set(1);
    }
    seen.tracker.track([&] { (void)value(); });
    // Outside any scope a change carries nullopt.
    value.set(2);
    EXPECT_EQ(seen.changes, (std::vector<Animation>{Spring{0.5, 0.7}, std::nullopt}));
}

TEST(Observation, TrackersEndedOrDestroyedInACallbackAreSafe) {
    Observed<int> value;
    // The optional sits behind a stable pointer, so the tracker can be destroyed from inside its
    // own callback while first stays valid.
    auto first = std::make_unique<std::optional<Tracker>>();
    int secondCalls = 0;
    Tracker second([&](Animation) { ++secondCalls; });
    // Its callback resets the optional, destroying the tracker that is firing.
    first->emplace([&](Animation) { first->reset(); });  // destroys itself
    (*first)->track([&] { (void)value(); });
    second.track([&] { (void)value(); });
    // The second tracker must still fire once, although the first was destroyed during the same
    // notification.
    value.set(1);
    EXPECT_FALSE(first->has_value());
    EXPECT_EQ(secondCalls, 1);

    second.track([&] { (void)value(); });
    // stop disarms without firing, so the change to 2 reaches no callback.
    second.stop();
    value.set(2);
    EXPECT_EQ(secondCalls, 1) << "a stopped tracker does not fire";
}

TEST(Observation, ReadersOfARarelyChangedValueDoNotPileUp) {
    // A tracker that re-tracks on every tick of a clock also reads a value that never changes.
    Observed<int> tick, steady;
    int fired = 0;
    Tracker tracker([&](Animation) { ++fired; });
    // Each iteration re-tracks, adding another read of steady; 10,000 reads would pile up if stale
    // ones were kept.
    for (int i = 0; i < 10'000; ++i) {
        tracker.track([&] {
            (void)tick();
            (void)steady();
        });
        tick.set(i + 1);
    }
    EXPECT_EQ(fired, 10'000);
    EXPECT_LT(steady.readerCount(), 64u) << "stale reads are pruned as new ones come";
    // The last tick disarmed the tracker, so it is tracked again on steady alone.
    tracker.track([&] { (void)steady(); });
    steady.set(1);
    EXPECT_EQ(fired, 10'001);
}

TEST(Watch, RunsAtOnceThenOnTheNextTurnAfterAChangeOfWhatItRead) {
    testkit::Harness harness;
    AppModel& model = harness.model();
    std::vector<std::pair<AppModel::Tab, Animation>> runs;
    // Construction runs the tracked closure and the action at once, with no animation.
    const Watch watch(
        model.tasks(), [&] { (void)model.tab(); },
        [&](Animation animation) { runs.emplace_back(model.tab(), animation); });
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].second, std::nullopt);

    // The first change carries the spring. The tracker fires on it and disarms, so the later plain
    // change adds no second run, and the run reads the final tab with the first change's
    // animation.
    model.animate({0.35, 1.0}, [&] { model.tab.set(AppModel::Tab::usage); });
    model.tab.set(AppModel::Tab::running);
    // goesRight is not read by the watch, so it cannot schedule a run.
    model.goesRight.set(false);  // not read by the watch
    EXPECT_EQ(runs.size(), 1u) << "the action waits for the next turn";
    harness.settle();
    ASSERT_EQ(runs.size(), 2u) << "two changes before the turn make one run";
    EXPECT_EQ(runs[1].first, AppModel::Tab::running);
    EXPECT_EQ(runs[1].second, (Spring{0.35, 1.0}));

    // After each run the watch tracks again, so this change schedules a third run.
    model.tab.set(AppModel::Tab::disk);
    harness.settle();
    EXPECT_EQ(runs.size(), 3u) << "it tracks again after each run";
}

TEST(Watch, AWatchEndedBeforeItsTurnDoesNotRun) {
    testkit::Harness harness;
    AppModel& model = harness.model();
    int runs = 0;
    // Held by pointer so it can be destroyed after the change but before the turn.
    auto watch = std::make_unique<Watch>(
        model.tasks(), [&] { (void)model.isOpen(); }, [&](Animation) { ++runs; });
    model.isOpen.set(true);
    // The run scheduled by isOpen's change must not happen once the watch is gone, leaving only
    // the first run.
    watch.reset();
    harness.settle();
    EXPECT_EQ(runs, 1);
}
