/*
 * Tests how AppModel moves between tabs: go sets goesRight and previous at once but changes tab
 * only in a task that runs when the harness settles, while land switches within the call and
 * without animation. A Tracker records each change of the tracked values with its animation, and
 * the harness counts looks at running items and disk scans to show which refresh ran. The last
 * test checks that escape ends the recording, the preview and the Disk confirmation one at a time.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "kit/fakes.h"
#include "model/app_model.h"
#include "model/observation.h"

using namespace brindlecap;
using namespace std::chrono_literals;
using Tab = AppModel::Tab;

namespace {

// The harness, counting the looks at what runs.
struct Navigation {
    testkit::Harness harness;
    int looks = 0;
    // harness and looks are declared before model, so both exist when the constructor's
    // initializer hands them to prepared.
    AppModel& model;

    Navigation() : model(prepared(harness, looks)) {}

    // Installs the counter as the look hook, returning an empty list each time, before the harness
    // builds the model.
    static AppModel& prepared(testkit::Harness& harness, int& looks) {
        harness.running->look = [&looks] {
            ++looks;
            return std::vector<corvale::RunningItem>();
        };
        return harness.model();
    }
};

}  // namespace

// The cases fix the tab order disk, running, usage, settings: goesRight is true when the target
// comes later. previous takes the shown tab only when going to settings and otherwise keeps its
// starting value, disk. Going to running looks once and going to disk scans once; other moves do
// neither.
TEST(Navigation, GoMovesWithTheSlideAndAsksTheNewTabToRefresh) {
    struct Case {
        Tab from, to;
        bool goesRight;
        Tab previous;
        int looks, scans;
    };
    const Case cases[] = {
        {Tab::disk, Tab::running, true, Tab::disk, 1, 0},
        {Tab::usage, Tab::disk, false, Tab::disk, 0, 1},
        {Tab::disk, Tab::usage, true, Tab::disk, 0, 0},
        {Tab::usage, Tab::settings, true, Tab::usage, 0, 0},
        {Tab::running, Tab::settings, true, Tab::running, 0, 0},
        {Tab::settings, Tab::disk, false, Tab::disk, 0, 1},
    };
    for (const Case& c : cases) {
        // Encodes from and to as one number, from in the tens digit, distinct while each tab value
        // is below 10.
        SCOPED_TRACE(static_cast<int>(c.from) * 10 + static_cast<int>(c.to));
        Navigation n;
        n.model.tab.set(c.from);
        // Starting from the opposite direction proves that go writes goesRight in every case.
        n.model.goesRight.set(!c.goesRight);
        std::vector<Animation> changes;
        Tracker tracker([&](Animation a) { changes.push_back(a); });
        tracker.track([&] { (void)n.model.tab(); });

        // Setting the free space before go shows whether go reads it at once: the model matches it
        // only when the target is disk.
        n.harness.disk->free = {1, 1};
        n.model.go(c.to);
        EXPECT_EQ(n.model.tab(), c.from) << "the tab changes in the started task";
        EXPECT_EQ(n.model.goesRight(), c.goesRight);
        EXPECT_EQ(n.model.previous(), c.previous);
        EXPECT_EQ(n.model.disk() == n.harness.disk->free, c.scans == 1)
            << "the free space is read at once";
        n.harness.settle();
        EXPECT_EQ(n.model.tab(), c.to);
        // Exactly one tab change, carried by the spring that go uses for the slide.
        EXPECT_EQ(changes, std::vector<Animation>{Spring({0.35, 1.0})});
        EXPECT_EQ(n.looks, c.looks);
        EXPECT_EQ(n.harness.disk->scans, c.scans);
    }
}

// Going to the tab already shown, disk at the start, changes none of the tracked values and asks
// for no refresh.
TEST(Navigation, GoToTheShownTabDoesNothing) {
    Navigation n;
    n.model.goesRight.set(false);
    int changes = 0;
    Tracker tracker([&](Animation) { ++changes; });
    tracker.track(
        [&] { (void)n.model.tab(), (void)n.model.goesRight(), (void)n.model.previous(); });
    n.model.go(Tab::disk);
    n.harness.settle();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(n.harness.disk->scans, 0) << "no refresh";
}

// goesRight compares each target with the tab still shown, not with the earlier target: usage to
// running goes left, usage to settings goes right, and only the last target is shown after
// settling.
TEST(Navigation, TwoMovesBeforeTheFirstTaskRunsBothCompareWithTheOldTab) {
    Navigation n;
    n.model.tab.set(Tab::usage);
    n.model.go(Tab::running);
    EXPECT_FALSE(n.model.goesRight());
    n.model.go(Tab::settings);
    EXPECT_TRUE(n.model.goesRight());
    EXPECT_EQ(n.model.previous(), Tab::usage) << "the tab still shown";
    n.harness.settle();
    EXPECT_EQ(n.model.tab(), Tab::settings);
}

// With reduced motion the single tab change carries no animation.
TEST(Navigation, ReducedMotionChangesTheTabWithoutASpring) {
    Navigation n;
    n.harness.accessibility->reduced = true;
    std::vector<Animation> changes;
    Tracker tracker([&](Animation a) { changes.push_back(a); });
    tracker.track([&] { (void)n.model.tab(); });
    n.model.go(Tab::usage);
    n.harness.settle();
    EXPECT_EQ(n.model.tab(), Tab::usage);
    EXPECT_EQ(changes, std::vector<Animation>{std::nullopt});
}

// toggleSettings goes back to previous, which going to settings set to the shown tab; the way back
// from settings goes left.
TEST(Navigation, SettingsToggleReturnsWhereTheUserCameFrom) {
    Navigation n;
    n.model.toggleSettings();
    n.harness.settle();
    EXPECT_EQ(n.model.tab(), Tab::settings);
    n.model.toggleSettings();
    n.harness.settle();
    EXPECT_EQ(n.model.tab(), Tab::disk);

    n.model.go(Tab::running);
    n.harness.settle();
    n.model.go(Tab::settings);
    n.harness.settle();
    n.model.toggleSettings();
    EXPECT_FALSE(n.model.goesRight());
    n.harness.settle();
    EXPECT_EQ(n.model.tab(), Tab::running);
}

// land ignores the surrounding animation scope and switches within the call, leaves previous and
// goesRight as they were, and then asks the landed tab to refresh, even if it is already shown.
TEST(Navigation, LandJumpsAndRefreshesEvenTheShownTab) {
    Navigation n;
    n.model.previous.set(Tab::usage);
    n.model.goesRight.set(false);
    std::vector<Animation> changes;
    Tracker tracker([&](Animation a) { changes.push_back(a); });
    tracker.track([&] { (void)n.model.tab(); });
    {
        const AnimationScope around(Spring{1, 1});
        n.model.land(Tab::running);
    }
    EXPECT_EQ(n.model.tab(), Tab::running) << "at once";
    EXPECT_EQ(changes, std::vector<Animation>{std::nullopt});
    n.harness.settle();
    EXPECT_EQ(n.looks, 1);

    n.model.land(Tab::disk);
    n.harness.settle();
    EXPECT_EQ(n.harness.disk->scans, 1);
    n.harness.clock->advance(60s);
    n.model.land(Tab::disk);
    n.harness.settle();
    EXPECT_EQ(n.harness.disk->scans, 1) << "asked, and the refresh itself decides not to scan";
    n.harness.disk->free = {2, 2};
    n.model.land(Tab::disk);
    EXPECT_EQ(n.model.disk(), n.harness.disk->free) << "the shown tab is refreshed too";
    EXPECT_EQ(n.model.previous(), Tab::usage);
    EXPECT_FALSE(n.model.goesRight());
}

// escape returns true when it ended something, ending the recording first, then the trial preview,
// then the confirmation, which it ends only while the Disk tab is shown.
TEST(Navigation, EscapeEndsOneThingAtATime) {
    Navigation n;
    AppModel& m = n.model;
    corvale::Limit limit{corvale::Tool::claude, corvale::Limit::Window::fiveHours, std::nullopt, 50,
                         0};
    m.isRecording.set(true);
    m.trial.set(AppModel::Trial{corvale::Forecast(limit, 1, 0), 0});
    m.asks.set(true);

    EXPECT_TRUE(m.escape());
    EXPECT_FALSE(m.isRecording()) << "the recording first";
    EXPECT_TRUE(m.trial());
    EXPECT_TRUE(m.escape());
    EXPECT_FALSE(m.trial()) << "then the preview";
    EXPECT_TRUE(m.asks());

    m.tab.set(Tab::running);
    EXPECT_FALSE(m.escape()) << "the confirmation belongs to the Disk tab";
    EXPECT_TRUE(m.asks());
    m.tab.set(Tab::disk);
    EXPECT_TRUE(m.escape());
    EXPECT_FALSE(m.asks());
    EXPECT_FALSE(m.escape()) << "nothing left to end";
}
