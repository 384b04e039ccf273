/*
 * Tests the Updater against the harness's fake update mechanism: a found version becomes the
 * model's version and signal, whose action and the Settings install hook both call the mechanism's
 * install; an ended update clears the version; where the mechanism offers no updates, neither the
 * install hook nor the found callback is set.
 */
#include "shell/updater.h"

#include <gtest/gtest.h>

#include "kit/fakes.h"
#include "model/services.h"

namespace brindlecap {
namespace {

TEST(Updater, AFoundUpdateIsSignalledAndInstalledByTheMechanism) {
    testkit::Harness harness;
    AppModel& model = harness.model();
    Updater updater(model);
    ASSERT_TRUE(model.installUpdate) << "Settings offers to check";
    ASSERT_TRUE(harness.updates->found);

    harness.updates->found(QStringLiteral("1.4"));
    EXPECT_EQ(model.updateVersion(), QStringLiteral("1.4"));
    EXPECT_EQ(model.signal(), QStringLiteral("Brindlecap 1.4 is ready to install"));
    ASSERT_TRUE(model.signalAction);
    model.signalAction();  // a click on the signal
    // Each install request is counted, so the signal's click gives 1 and the Settings button then
    // 2.
    EXPECT_EQ(harness.updates->installs, 1);
    model.installUpdate();  // the Settings button
    EXPECT_EQ(harness.updates->installs, 2);

    harness.updates->ended();  // dismissed, attended to or installed
    EXPECT_FALSE(model.updateVersion());
}

TEST(Updater, NothingOffersUpdatesWhereNoMechanismLooks) {
    testkit::Harness harness;
    // Set before the Updater is built, so it starts with a mechanism that offers nothing.
    harness.updates->offers = false;
    AppModel& model = harness.model();
    Updater updater(model);
    EXPECT_FALSE(model.installUpdate) << "no button, no promise of checks";
    EXPECT_FALSE(harness.updates->found);
}

TEST(Updater, TheLinuxMechanismOffersNothing) {
    // Uses the real system services, not the harness's fakes.
    EXPECT_FALSE(Services::system().updates->offersUpdates());
}

}  // namespace
}  // namespace brindlecap
