// The first-run setup: its steps, finishing, the watch line and the one automatic opening.
#include <gtest/gtest.h>

#include "kit/fakes.h"
#include "model/app_model.h"
#include "model/defaults.h"
#include "model/wording.h"

using namespace brindlecap;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using corvale::Tool;
using corvale::ToolPresence;
using Tab = AppModel::Tab;

namespace {

struct Setup : ::testing::Test {
    testkit::Harness harness;
    // A fixed locale so the announced wording matches the expected strings.
    Setup() { Wording::useLocale("en_US", "America/New_York"); }
    AppModel& model() { return harness.model(); }
    // The sentences announced so far, in order.
    const std::vector<QString>& said() const { return harness.announcer->said; }
};

}  // namespace

TEST_F(Setup, ReturnOnTheFirstStepMovesOn) {
    ASSERT_TRUE(model().isSetup());
    // false matches the fake system, so no login request is made.
    model().wantsLogin.set(false);
    // goesRight changes at once, but the step, its saved value and the announcement wait for the
    // next turn.
    model().setupNext();
    EXPECT_TRUE(model().goesRight());
    EXPECT_EQ(model().step(), 0) << "the step changes on the next turn";
    harness.settle();
    EXPECT_EQ(model().step(), 1);
    EXPECT_EQ(harness.defaults->integer("setupStep"), 1);
    EXPECT_EQ(said(), std::vector<QString>{u"Step 2 of 2: Watch"_s});
    EXPECT_TRUE(harness.loginItem->requests.empty()) << "the login choice matched the system";
}

TEST_F(Setup, TheFirstStepAppliesTheLoginChoice) {
    // The system has it on and the choice is off, so one request for false is made.
    harness.loginItem->state = LoginItem::Status::enabled;
    model().wantsLogin.set(false);
    model().setupNext();
    EXPECT_EQ(harness.loginItem->requests, std::vector<bool>{false});
    EXPECT_FALSE(model().startsAtLogin());

    harness.settle();
    model().wantsLogin.set(true);
    // On the second step, setupNext finishes and the login choice is not applied again.
    model().setupNext();  // on the second step: finishes, the login choice stays as it was
    EXPECT_EQ(harness.loginItem->requests, std::vector<bool>{false});
    EXPECT_FALSE(model().isSetup());
}

TEST_F(Setup, AFailedLoginRequestDoesNotHoldTheSetup) {
    // A failed login request sets the problem but the setup still moves to step 1.
    harness.loginItem->fails = true;
    model().setupNext();
    harness.settle();
    EXPECT_EQ(model().step(), 1);
    EXPECT_TRUE(model().loginProblem());
}

TEST_F(Setup, ReturnOnTheLastStepFinishes) {
    // Starts on the last step, which is 1.
    harness.defaults->setInteger("setupStep", 1);
    model().tab.set(Tab::usage);
    model().setupNext();
    EXPECT_FALSE(model().isSetup());
    // Finishing switches to the Disk tab, sliding left, and stores didSetup.
    EXPECT_EQ(model().tab(), Tab::disk);
    EXPECT_FALSE(model().goesRight());
    EXPECT_EQ(harness.defaults->boolean("didSetup"), true);
    harness.settle();
    EXPECT_EQ(harness.disk->scans, 1) << "the disk side is refreshed at once";

    const auto before = said().size();
    // The head sentence is announced 500 ms after finishing: nothing at 499 ms, and one at 500 ms.
    harness.run(499ms);
    EXPECT_EQ(said().size(), before);
    harness.run(1ms);
    ASSERT_EQ(said().size(), before + 1);
    EXPECT_EQ(said().back(), model().head().sentence());
    EXPECT_EQ(said().back(), u"Nothing can go"_s);

    harness.restart();
    EXPECT_FALSE(model().isSetup()) << "for good";
}

TEST_F(Setup, NothingHappensOnceTheSetupEnded) {
    // Once didSetup is stored, setupNext and finishSetup do nothing, with no step, scan or
    // announcement.
    harness.defaults->setBoolean("didSetup", true);
    model().setupNext();
    model().finishSetup();
    harness.settle();
    EXPECT_EQ(model().step(), 0);
    EXPECT_EQ(harness.disk->scans, 0);
    EXPECT_TRUE(said().empty());
}

TEST_F(Setup, GoingBackSlidesTheOtherWay) {
    harness.defaults->setInteger("setupStep", 1);
    // Going from step 1 to 0 slides left.
    model().setStep(0);
    EXPECT_FALSE(model().goesRight());
    harness.settle();
    EXPECT_EQ(model().step(), 0);
    EXPECT_EQ(said(), std::vector<QString>{u"Step 1 of 2: Where"_s});
}

TEST_F(Setup, AStepOutOfRangeIsIgnored) {
    harness.defaults->setInteger("setupStep", 1);
    model().setStep(0);
    harness.settle();
    const auto before = said().size();
    // There are two steps, so -1 and 2 are ignored with no announcement.
    for (const int step : {-1, 2}) {
        model().setStep(step);
        harness.settle();
        EXPECT_EQ(model().step(), 0) << step;
        EXPECT_FALSE(model().goesRight()) << step;
    }
    EXPECT_EQ(said().size(), before) << "nothing announced";
}

TEST_F(Setup, KeepDefaultsFinishesFromEitherStep) {
    // From either step keepDefaults finishes, asks for login (on by default) and keeps both
    // watched tools.
    for (const int step : {0, 1}) {
        testkit::Harness fresh;
        fresh.defaults->setInteger("setupStep", step);
        auto& m = fresh.model();
        m.keepDefaults();
        EXPECT_FALSE(m.isSetup()) << step;
        EXPECT_EQ(fresh.loginItem->requests, std::vector<bool>{true}) << "wants login by default";
        EXPECT_TRUE(m.startsAtLogin());
        EXPECT_EQ(m.watches().size(), 2U);
        fresh.settle();
    }
}

TEST_F(Setup, WatchLine) {
    using Found = std::map<Tool, ToolPresence>;
    struct Case {
        std::set<Tool> watches;
        Found presence;
        QString line;
    };
    const QString noLogin =
        u"No extra login. Brindlecap asks Claude Code and Codex for your limits, using the login they already have."_s;
    // Cases: an unknown presence is not called missing; missing and traces both count as not on
    // this computer; both absent gives the "Neither" line; a tool that is not watched is ignored;
    // with none watched the line says Usage stays empty.
    const Case table[] = {
        {{Tool::claude, Tool::codex}, {}, noLogin},
        {{Tool::claude, Tool::codex},
         {{Tool::claude, ToolPresence::found}, {Tool::codex, ToolPresence::found}},
         noLogin},
        {{Tool::claude, Tool::codex},
         {{Tool::claude, ToolPresence::found}, {Tool::codex, ToolPresence::missing}},
         u"Codex isn't on this computer yet. It shows up in Usage once you install it."_s},
        {{Tool::claude, Tool::codex},
         {{Tool::claude, ToolPresence::traces}},
         u"Claude Code isn't on this computer yet. It shows up in Usage once you install it."_s},
        {{Tool::claude, Tool::codex},
         {{Tool::claude, ToolPresence::missing}, {Tool::codex, ToolPresence::traces}},
         u"Neither is on this computer yet. Disk and Running work without them."_s},
        {{Tool::claude},
         {{Tool::claude, ToolPresence::found}, {Tool::codex, ToolPresence::missing}},
         noLogin},
        {{}, {}, u"With both off, Usage stays empty until you turn one on in Settings."_s},
    };
    for (const auto& [watches, presence, line] : table) {
        model().watches.set(watches);
        model().presence.set(presence);
        EXPECT_EQ(model().watchLine(), line);
    }
}

TEST_F(Setup, OpensByItselfOnceEver) {
    // True only on the first call, and it stays false after a restart.
    EXPECT_TRUE(model().shouldAutoOpen());
    EXPECT_FALSE(model().shouldAutoOpen());
    harness.restart();
    EXPECT_FALSE(model().shouldAutoOpen()) << "not on a later launch either";

    testkit::Harness done;
    // Once the setup is done it never opens by itself and writes no didAutoOpen key.
    done.defaults->setBoolean("didSetup", true);
    EXPECT_FALSE(done.model().shouldAutoOpen());
    EXPECT_FALSE(done.defaults->contains("didAutoOpen"));
}
