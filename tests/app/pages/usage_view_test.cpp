/*
 * Tests UsageView against the harness model with New York wording and the clock pinned at
 * monday1420. page() creates the view lazily inside a 440 by 600 island, shows it and settles.
 * Each test therefore sets watches or forecasts first and builds the page afterwards. forecasts()
 * marks the limits as asked before storing the list. The cases cover the empty and waiting texts,
 * how the large window is picked and stored, swapping through the strip, and how leaving the page
 * resets hasGrown.
 */
#include "pages/usage_view.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <utility>

#include "../look/look_kit.h"
#include "kit/fakes.h"
#include "kit/print.h"
#include "usage_kit.h"
#include "pages/limit_row.h"
#include "pages/strip.h"
#include "pages/timeline.h"
#include "look/desktop_settings.h"
#include "look/link_button.h"

using namespace brindlecap;
using namespace usagetest;
using namespace brindlecap::testing_look;
using namespace Qt::StringLiterals;

namespace {

// Four hours on is 18:20 for five-hour resets; three days on is used for weekly ones.
constexpr Date inFive = monday1420 + 4 * hour, inDays = monday1420 + 3 * day;

class Page : public LookTest {
protected:
    void SetUp() override {
        LookTest::SetUp();
        Wording::useLocale("en_US", "America/New_York");
        // The harness clock and the model's now both get monday1420, so forecasts and wording
        // agree on the time.
        harness.clock->setNow(monday1420);
        model().now.set(monday1420);
    }

    AppModel& model() { return harness.model(); }

    UsageView& page() {
        if (!view) {
            view = new UsageView(model(), &island);
            view->setGeometry(0, 0, 440, 600);
            island.show();
            harness.settle();
        }
        return *view;
    }

    void forecasts(std::vector<Forecast> list) {
        // Marks the limits as asked before storing them; the waiting test never calls this.
        model().hasAskedLimits.set(true);
        model().forecasts.set(std::move(list));
        harness.settle();
    }

    testkit::Harness harness;
    Island island{QSize(440, 600)};
    UsageView* view = nullptr;
};

}  // namespace

TEST_F(Page, NothingWatchedOffersSettings) {
    model().watches.set({});
    page();
    EXPECT_FALSE(page().emptyText()->isHidden());
    EXPECT_EQ(page().emptyText()->text(),
              u"You're not watching Claude Code or Codex. Turn one on in Settings."_s);
    ASSERT_FALSE(page().settingsLink()->isHidden());
    // With nothing watched, no timeline is built.
    EXPECT_EQ(page().timeline(), nullptr);
    page().settingsLink()->click();
    harness.settle();
    EXPECT_EQ(model().tab(), AppModel::Tab::settings);
}

TEST_F(Page, WaitingForTheFirstAnswerHasNoLink) {
    page();
    EXPECT_EQ(page().emptyText()->text(), u"This takes a few seconds."_s);
    EXPECT_TRUE(page().settingsLink()->isHidden());
}

TEST_F(Page, WeeklyOnlyShowsTheMissingSession) {
    forecasts({forecast(Tool::claude, Window::week, 30, inDays, 2)});
    page();
    EXPECT_TRUE(page().emptyText()->isHidden());
    // One weekly limit in use makes the week large, and the five hours go to the strip with Claude
    // missing.
    EXPECT_EQ(page().big(), Window::week);
    EXPECT_EQ(model().usageWindow(), Window::week) << "the suggestion, stored when shown";
    ASSERT_NE(page().strip(), nullptr);
    EXPECT_EQ(page().strip()->state().window, Window::fiveHours);
    EXPECT_EQ(page().strip()->state().missing, (std::vector<Tool>{Tool::claude}));
}

TEST_F(Page, SwappingKeepsTheHeightClearsTheTrialAndSays) {
    // 80 used at 20 an hour leaves 20 points, so it runs out at 15:20, well before the 18:20
    // reset, and the five hours become large.
    const Forecast soon = forecast(Tool::codex, Window::fiveHours, 80, inFive, 20);
    forecasts({soon, forecast(Tool::claude, Window::fiveHours, 10, inFive, 0),
               forecast(Tool::codex, Window::week, 40, inDays, 1)});
    page();
    EXPECT_EQ(page().big(), Window::fiveHours) << "the limit that runs out soon decides";
    ASSERT_EQ(page().timeline()->rows().size(), 2u);
    EXPECT_EQ(page().timeline()->rows().front()->state().forecast.limit.id(), soon.limit.id());
    // Five hours holds two rows; the week holds a codex row plus a Claude placeholder, so the
    // reserve keeps two slots either way.
    const int before = page().heightForWidth(440);

    model().trial.set(AppModel::Trial{soon, inFive - hour});
    harness.settle();
    DesktopSettings::shared().setReduceMotion(true);
    page().strip()->click();
    harness.settle();
    // Swapping through the strip clears any trial.
    EXPECT_EQ(model().trial(), std::nullopt);
    EXPECT_EQ(model().usageWindow(), Window::week);
    EXPECT_EQ(page().big(), Window::week);
    EXPECT_EQ(harness.announcer->said.back(), u"Weekly limit in full"_s);
    EXPECT_EQ(page().heightForWidth(440), before) << "the reserve keeps the page's height";
    EXPECT_EQ(page().strip()->state().window, Window::fiveHours);
}

TEST_F(Page, LeavingThePageGrowsTheBarsAgain) {
    // A tab change deletes the page without a hide; it may go before its rows marked the growth.
    enum class Leave { hide, remove, removeAtOnce };
    // Each pass starts with hasGrown false and a fresh page, so one way of leaving cannot carry
    // its result into the next.
    for (const Leave leave : {Leave::hide, Leave::remove, Leave::removeAtOnce}) {
        model().hasGrown = false;
        forecasts({forecast(Tool::codex, Window::fiveHours, 80, inFive, 20)});
        auto* shown = new UsageView(model(), &island);
        shown->setGeometry(0, 0, 440, 600);
        island.show();
        shown->show();
        if (leave != Leave::removeAtOnce) {
            // Waits until the rows have marked the growth, except when the page is deleted at
            // once.
            EXPECT_TRUE(testkit::waitUntil([&] { return model().hasGrown; }));
        }
        if (leave == Leave::hide)
            shown->hide();
        else
            delete std::exchange(shown, nullptr);
        harness.settle();
        EXPECT_FALSE(model().hasGrown) << int(leave);
        // Deletes the hidden page; after a removal shown is null and this does nothing.
        delete shown;
    }
}
