/*
 * Drives a Timeline built on the shared model inside a 400 by 400 island. It feeds the Timeline
 * states through setState and synthetic mouse events, then checks its head, rows, placeholders,
 * marks and the single hover fraction it shares with every row. Each test starts from SetUp's New
 * York wording and grown bars. set rebuilds the state with the five-hour window at monday1420, and
 * a row widget is kept across states while its limit stays. Hover is read as a fraction of the
 * 400-pixel width, so x 100 gives 0.25 of the 18000-second span, which is 15:35.
 */
#include "pages/timeline.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QMouseEvent>
#include <QtTest/QTest>

#include "../look/look_kit.h"
#include "kit/fakes.h"
#include "kit/print.h"
#include "usage_kit.h"
#include "pages/limit_row.h"
#include "look/section_head.h"

using namespace brindlecap;
using namespace usagetest;
using namespace brindlecap::testing_look;
using namespace Qt::StringLiterals;

namespace {

// Two and a half hours after 14:20, so both limits reset at 16:50.
constexpr Date reset = monday1420 + 9000;
// Used 40 at 40 points an hour, so the 60 left last 1.5 hours and it runs out at 15:50, before the
// reset; claudeIdle has rate 0 and so is idle.
const Forecast codexEarly = forecast(Tool::codex, Window::fiveHours, 40, reset, 40);
const Forecast claudeIdle = forecast(Tool::claude, Window::fiveHours, 25, reset, 0);

class TimelineTest : public LookTest {
protected:
    void SetUp() override {
        LookTest::SetUp();
        Wording::useLocale("en_US", "America/New_York");
        // The bars are marked as already grown before the Timeline is built.
        harness.model().hasGrown = true;
        timeline = new Timeline(harness.model(), &island);
        timeline->setGeometry(0, 0, 400, 400);
    }

    void set(std::vector<Forecast> forecasts, std::vector<Tool> missing, int reserve,
             std::optional<AppModel::Trial> trial = std::nullopt) {
        timeline->setState({Window::fiveHours, std::move(forecasts), std::move(missing), reserve,
                            monday1420, trial, u"1 hr"_s});
    }

    // Sends a synthetic move straight to target; buttons is the held state, so a drag passes
    // Qt::LeftButton while the event's own button stays NoButton.
    void move(QWidget* target, QPointF at, Qt::MouseButtons buttons = Qt::NoButton) {
        QMouseEvent event(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    testkit::Harness harness;
    Island island{QSize(400, 400)};
    Timeline* timeline = nullptr;
};

}  // namespace

TEST_F(TimelineTest, HeadRowsAndReserve) {
    set({codexEarly}, {}, 3);
    EXPECT_EQ(timeline->head()->title(), u"5-hour limit"_s);
    EXPECT_EQ(static_cast<QLabel*>(timeline->head()->trailing())->text(), u"next 5 hours"_s);
    EXPECT_EQ(timeline->rows().size(), 1u);
    EXPECT_EQ(timeline->rowsArea().height(), 210) << "three rows reserved for one";
    EXPECT_EQ(timeline->layoutHeight(), 28 + 22 + 210);

    // Rows keep their widget while their limit stays; a missing tool gets a placeholder.
    LimitRow* kept = timeline->rows().front();
    set({codexEarly, claudeIdle}, {Tool::claude}, 3);
    ASSERT_EQ(timeline->rows().size(), 2u);
    EXPECT_EQ(timeline->rows().front(), kept);
    ASSERT_EQ(timeline->placeholders().size(), 1u);
    // The placeholder is laid out below both rows.
    EXPECT_EQ(timeline->placeholders().front()->geometry().top(), 50 + 2 * 74);
    QAccessibleInterface* face =
        QAccessible::queryAccessibleInterface(timeline->placeholders().front());
    EXPECT_EQ(face->text(QAccessible::Name), u"Claude, 5-hour limit, no session now"_s);
    // The rows' faint lines are the labelled marks: 16:00 to 19:00 here.
    EXPECT_EQ(kept->state().lines, positions(timeline->marks()));
    EXPECT_EQ(timeline->marks().size(), 4u);
}

// One hover for the ruler and every row: also while a row's handle holds the mouse.
TEST_F(TimelineTest, OneHoverForRulerAndRows) {
    set({codexEarly, claudeIdle}, {}, 2);
    island.show();
    LimitRow* first = timeline->rows()[0];
    LimitRow* second = timeline->rows()[1];
    move(second, QPointF(100, 40));
    // x 100 of 400 is 0.25, or 75 minutes after 14:20, which is 15:35.
    EXPECT_EQ(timeline->hover(), 0.25);
    EXPECT_EQ(first->state().hover, 0.25);
    EXPECT_EQ(second->state().hover, 0.25);
    // By 15:35 codex has used 40 + 1.25 × 40 = 90, hence 10% left.
    EXPECT_EQ(first->facts().hoverText(), us(u"3:35_PM · 10% left"));

    // Over the gap between the rows (the timeline itself).
    move(timeline, QPointF(200, 50 + 62 + 6));
    // x 200 is halfway, even though the point lies between rows and the event goes to the Timeline
    // itself.
    EXPECT_EQ(timeline->hover(), 0.5);
    // Over the ruler: no hover.
    move(timeline, QPointF(200, 35));
    EXPECT_EQ(timeline->hover(), std::nullopt);
    EXPECT_EQ(first->state().hover, std::nullopt);

    // Dragging the first row's handle: its moves carry the hover for everyone, the rows show
    // none while the trial is set, the ruler still does.
    const QPointF handle = first->bar().handle->center() + first->barRect().topLeft();
    QMouseEvent press(QEvent::MouseButtonPress, handle, first->mapToGlobal(handle), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(first, &press);
    // The press on the handle sets the model's trial, and set then passes that trial into the
    // Timeline's state.
    ASSERT_TRUE(harness.model().trial());
    set({codexEarly, claudeIdle}, {}, 2, harness.model().trial());
    move(first, QPointF(120, handle.y() + 74), Qt::LeftButton);  // over the second row
    // x 120 of 400 is 0.3, or 90 minutes on, which the ruler labels 3:50 PM.
    EXPECT_EQ(timeline->hover(), 0.3);
    EXPECT_EQ(first->state().hover, std::nullopt);
    EXPECT_EQ(second->state().hover, std::nullopt);
    EXPECT_EQ(second->facts().hoverText(), std::nullopt);
    const RulerGeometry ruler = layoutRuler(Window::fiveHours, timeline->marks(), 400,
                                            timeline->hover(), timeline->span(), monday1420);
    ASSERT_TRUE(ruler.hover);
    EXPECT_EQ(ruler.hover->text, us(u"3:50_PM"));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(timeline, &leave);
    EXPECT_EQ(timeline->hover(), std::nullopt);
}

TEST_F(TimelineTest, HoverNeedsAWidth) {
    set({codexEarly}, {}, 1);
    // With a zero width there is no fraction to compute, so no hover is set.
    timeline->setGeometry(0, 0, 0, 400);
    move(timeline, QPointF(0, 80));
    EXPECT_EQ(timeline->hover(), std::nullopt);
}

TEST_F(TimelineTest, ATrialOfOneLimitLeavesTheOthers) {
    // A trial of the codex limit at 16:20; only the row whose forecast matches takes it.
    const AppModel::Trial trial{codexEarly, monday1420 + 7200};
    set({codexEarly, claudeIdle}, {}, 2, trial);
    EXPECT_EQ(timeline->rows()[0]->facts().tried, monday1420 + 7200);
    EXPECT_EQ(timeline->rows()[1]->facts().tried, std::nullopt);
    EXPECT_EQ(timeline->rows()[1]->facts().caption(), caption(claudeIdle, monday1420));
}
