/*
 * Tests LimitRow, a bar that draws a forecast's end on a five-hour axis and lets arrow keys, a
 * drag or an accessibility action try another end. Each input writes a trial into the model. The
 * row only sees that trial when show() hands it back through LimitRowFacts::triedFor, so the tests
 * read it with tried() and then call follow(), much as the timeline would. Around that loop they
 * check step sizes, clamping, how a trial ends, the spring and grow-in animations, the accessible
 * slider and the painted colours.
 */
#include "pages/limit_row.h"

#include <gtest/gtest.h>

#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QtTest/QTest>
#include <functional>

#include "../look/look_kit.h"
#include "kit/fakes.h"
#include "kit/print.h"
#include "usage_kit.h"
#include "look/brand.h"
#include "look/desktop_settings.h"

using namespace brindlecap;
using namespace usagetest;
using namespace brindlecap::testing_look;
using namespace Qt::StringLiterals;

namespace {

// The axis length in seconds. The drag and pixel checks below put 60 s on a pixel: x 90 is 5400 s,
// x 120 is 7200 s, and the 300 px bar spans all 18000 s.
constexpr double fiveHours = 18000;
// At 60 s a pixel, 9000 s lands on x = 150, where the Pixels test looks for the reset line and
// past which a drag clamps.
constexpr Date resetAt = monday1420 + 9000;  // halfway along the axis
// 40 used at 40 an hour: out after 1.5 h, an hour before the resetAt.
const Forecast early = forecast(Tool::codex, Window::fiveHours, 40, resetAt, 40);
// At a rate of 0 this forecast never runs out before the reset, so the row gets no handle, no
// focus and no keys.
const Forecast idle = forecast(Tool::claude, Window::fiveHours, 25, resetAt, 0);

class Row : public LookTest {
protected:
    // hasGrown is set so the row starts fully grown; only the grow-in test clears it. The line
    // edit gives keyboard focus somewhere else to go, which is what ends a trial.
    void SetUp() override {
        LookTest::SetUp();
        // Fixes the locale and time zone so captions such as the 4:10 PM end read the same on any
        // machine.
        Wording::useLocale("en_US", "America/New_York");
        model().hasGrown = true;
        other = new QLineEdit(&island);
        other->setGeometry(0, 90, 100, 20);
        row = new LimitRow(model(), &island);
        // The height adds the handle's overhang above and below the bar, so the handle is not
        // clipped and its pixels can be probed.
        row->setGeometry(0, 0, 300, int(LimitRow::height + 2 * BarGeometry::overhang));
        show(early);
    }

    AppModel& model() { return harness.model(); }

    // Always uses monday1420 as the row's now, and turns whatever trial the model holds into this
    // forecast's tried end.
    void show(const Forecast& forecast) {
        row->setState({forecast,
                       fiveHours,
                       std::nullopt,
                       {},
                       monday1420,
                       LimitRowFacts::triedFor(forecast, model().trial()),
                       u"1 hr"_s});
    }

    // Key events and focus changes need an active window, so the tests that use the keyboard first
    // wait for the island to become active.
    void activate() {
        island.show();
        island.activateWindow();
        QApplication::setActiveWindow(&island);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&island));
    }

    std::optional<Date> tried() {
        const auto trial = model().trial();
        return trial ? std::optional(trial->date) : std::nullopt;
    }

    // Follows the model's trial, as the timeline does.
    void follow() { show(row->state().forecast); }

    // The handle's centre is in bar coordinates; adding the bar rect's top-left gives the row
    // coordinates that mouse() sends.
    QPointF handleCentre() const { return row->bar().handle->center() + row->barRect().topLeft(); }

    // The button is always Left. The buttons held are NoButton on a release, otherwise `held`.
    // Passing NoButton on a move mimics a pointer that moves after its release went elsewhere.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons held = Qt::LeftButton) {
        QMouseEvent event(type, at, row->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : held, Qt::NoModifier);
        QApplication::sendEvent(row, &event);
    }

    testkit::Harness harness;
    Island island{QSize(300, 120)};
    LimitRow* row = nullptr;
    QLineEdit* other = nullptr;
};

}  // namespace

// Each key moves the end by 600 s. Starting from the untried end at 5400 s, the steps go to 6000 s
// and then 6600 s.
TEST_F(Row, ArrowKeysMoveTheEndATenMinuteStep) {
    activate();
    EXPECT_EQ(row->focusPolicy(), Qt::StrongFocus);
    row->setFocus();
    QTest::keyClick(row, Qt::Key_Right);
    EXPECT_EQ(tried(), monday1420 + 5400 + 600);
    // Without this the row would still show the untried end, and the next step would not build on
    // the first.
    follow();
    QTest::keyClick(row, Qt::Key_Right);
    EXPECT_EQ(tried(), monday1420 + 5400 + 1200);
    follow();
    // 6600 s after 14:20 is 1 h 50 min later, which is 4:10 PM.
    EXPECT_EQ(row->facts().caption(), us(u"lasts until 4:10_PM"));
    QTest::keyClick(row, Qt::Key_Left);
    EXPECT_EQ(tried(), monday1420 + 5400 + 600);
}

// An idle row has no end to move, so it takes no focus. A key sent to it is left unaccepted for
// the parent, and an accessible increase changes nothing.
TEST_F(Row, AnIdleRowTakesNoFocusAndNoKeys) {
    show(idle);
    activate();
    EXPECT_EQ(row->focusPolicy(), Qt::NoFocus);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(row, &right);
    EXPECT_FALSE(right.isAccepted()) << "the key passes on";
    EXPECT_EQ(tried(), std::nullopt);
    row->doAccessibleAction(-1, QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(tried(), std::nullopt);
    EXPECT_FALSE(row->bar().handle);
}

// Moving focus to the line edit drops the trial, so the caption returns to the untried forecast's.
TEST_F(Row, LosingFocusEndsTheTrial) {
    activate();
    row->setFocus();
    QTest::keyClick(row, Qt::Key_Right);
    QTest::keyClick(row, Qt::Key_Right);
    follow();
    ASSERT_TRUE(tried());
    other->setFocus();
    EXPECT_EQ(tried(), std::nullopt);
    follow();
    EXPECT_EQ(row->facts().caption(), caption(early, monday1420));
}

// The press alone tries the current end, 5400 s. Moving to x 420 would mean 25200 s but is held at
// the reset, 9000 s. Moving to x -60 is held at the floor, 540 s (3 % of 18000). The vertical
// offset of a move plays no part.
TEST_F(Row, DraggingBeyondTheBarClamps) {
    island.show();
    const QPointF start = handleCentre();
    EXPECT_EQ(start.x(), 90);
    mouse(QEvent::MouseButtonPress, start);
    EXPECT_EQ(tried(), monday1420 + 5400);
    follow();
    mouse(QEvent::MouseMove, QPointF(420, start.y() + 40));
    EXPECT_EQ(tried(), resetAt) << "past the resetAt: the resetAt";
    follow();
    mouse(QEvent::MouseMove, QPointF(-60, start.y()));
    EXPECT_EQ(tried(), monday1420 + 540) << "left of the bar: 3 % of the axis";
    follow();
    mouse(QEvent::MouseMove, QPointF(120, start.y()));
    EXPECT_EQ(tried(), monday1420 + 7200);
    follow();
    EXPECT_EQ(row->bar().endX, 120) << "the solid part follows the pointer";
    EXPECT_FALSE(row->bar().label) << "no without-label while tried";

    // With reduced motion on, the release takes the end straight back to x 90 rather than along a
    // spring.
    DesktopSettings::shared().setReduceMotion(true);
    mouse(QEvent::MouseButtonRelease, QPointF(120, start.y()));
    EXPECT_EQ(tried(), std::nullopt);
    follow();
    EXPECT_EQ(row->bar().endX, 90) << "under reduced motion the end jumps back";
}

// The release clears the trial at once. The spring only runs when the caller passes it with the
// next setState, so right after that call the end is still past 90, and within 3 s it settles
// within half a pixel of it.
TEST_F(Row, ReleasingSnapsBackAlongASpring) {
    island.show();
    mouse(QEvent::MouseButtonPress, handleCentre());
    mouse(QEvent::MouseMove, QPointF(140, handleCentre().y()));
    follow();
    EXPECT_EQ(row->bar().endX, 140);
    mouse(QEvent::MouseButtonRelease, QPointF(140, handleCentre().y()));
    // The change carries its spring; the timeline hands it on.
    const auto trial = model().trial();
    EXPECT_EQ(trial, std::nullopt);
    row->setState({early, fiveHours, std::nullopt, {}, monday1420, std::nullopt, u"1 hr"_s},
                  Animation(Spring{0.3, 1.0}));
    EXPECT_GT(row->bar().endX, 90);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(row->bar().endX - 90) < 0.5; }, 3000));
}

// Runs twice: once with the row hidden mid-drag, once with the release simply never arriving. In
// both cases later buttonless moves must not bring back a trial.
TEST_F(Row, ADragWhoseReleaseNeverCameTriesNothingMore) {
    // The panel closed under the drag (the row hid), or the release went elsewhere.
    for (const bool hides : {true, false}) {
        island.show();
        mouse(QEvent::MouseButtonPress, handleCentre());
        ASSERT_TRUE(tried());
        follow();
        if (hides) {
            island.hide();
            EXPECT_EQ(tried(), std::nullopt) << "hiding the row ends the drag";
            island.show();
            follow();
        }
        // Were the drag still alive, these moves would try 8400 s and then 9600 s, the second held
        // to 9000 s.
        for (const qreal x : {140, 160}) {
            mouse(QEvent::MouseMove, QPointF(x, handleCentre().y()), Qt::NoButton);
            EXPECT_EQ(tried(), std::nullopt) << "hides " << hides << " at " << x;
            follow();
        }
    }
}

// A slider with a value: the minutes from now to the end the bar shows, between the earliest and
// the latest end a step can try, a step apart. A reader reads no value text here, only the number:
// the sentence is in the description, and each step's end is read out.
TEST_F(Row, AccessibilityAdjustsAndReadsTheEndOut) {
    // The slider reads in minutes from now: 90 is 5400 s, 9 is the 540 s floor, 150 is the 9000 s
    // reset and 10 is one 600 s step.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Slider);
    EXPECT_EQ(face->text(QAccessible::Name), u"Codex, 5-hour limit, 40% used"_s);
    EXPECT_EQ(face->text(QAccessible::Value), spoken(early, monday1420));
    EXPECT_EQ(face->text(QAccessible::Description),
              spoken(early, monday1420) + u" Adjust to try a later or earlier time."_s);
    QAccessibleValueInterface* value = face->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toDouble(), 90);     // out 1.5 h from now
    EXPECT_EQ(value->minimumValue().toDouble(), 9);      // 3 % of the five hours
    EXPECT_EQ(value->maximumValue().toDouble(), 150);    // the reset
    EXPECT_EQ(value->minimumStepSize().toDouble(), 10);  // a thirtieth of the five hours

    // Counting the announcer's lines from here checks that each step adds exactly one
    // announcement, and that it equals the new value text.
    const std::size_t said = harness.announcer->said.size();
    face->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(tried(), monday1420 + 5400 + 600);
    follow();
    EXPECT_EQ(value->currentValue().toDouble(), 100);
    EXPECT_TRUE(face->text(QAccessible::Value).startsWith(u"Lasts until "_s));
    ASSERT_EQ(harness.announcer->said.size(), said + 1);
    EXPECT_EQ(harness.announcer->said.back(), face->text(QAccessible::Value));

    activate();
    row->setFocus();
    QTest::keyClick(row, Qt::Key_Left);
    follow();
    EXPECT_EQ(tried(), monday1420 + 5400);
    EXPECT_EQ(value->currentValue().toDouble(), 90);
    ASSERT_EQ(harness.announcer->said.size(), said + 2);
    EXPECT_EQ(harness.announcer->said.back(), face->text(QAccessible::Value));
    // A move that is not a step (a drag) is not read out: the reader follows no pointer.
    row->move(3000);
    follow();
    EXPECT_EQ(harness.announcer->said.size(), said + 2);
}

// With hasGrown cleared, the row's end is drawn at 90 times the growth fraction until the growth
// finishes and sets hasGrown. Any row made afterwards starts at 1. Under reduced motion, a row
// starts at 1 even with hasGrown cleared.
TEST_F(Row, GrowsInOnceUnlessMotionIsReduced) {
    model().hasGrown = false;
    island.show();
    EXPECT_LT(row->grown(), 0.5) << "grows in from the left";
    EXPECT_EQ(row->bar().endX, 90 * row->grown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return model().hasGrown; }, 3000));
    // A row that comes later in the same showing is grown at once.
    LimitRow later(model(), &island);
    later.setGeometry(0, 0, 300, 76);
    later.setState({early, fiveHours, std::nullopt, {}, monday1420, std::nullopt, {}});
    later.show();
    EXPECT_EQ(later.grown(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return row->grown() > 0.99; }, 3000));

    DesktopSettings::shared().setReduceMotion(true);
    model().hasGrown = false;
    LimitRow calm(model(), &island);
    calm.setGeometry(0, 0, 300, 76);
    calm.setState({early, fiveHours, std::nullopt, {}, monday1420, std::nullopt, {}});
    calm.show();
    EXPECT_EQ(calm.grown(), 1) << "no grow-in under reduced motion";
}

// Pixels: the resetAt line where the resetAt is, the hatch between the end and the resetAt.
TEST_F(Row, Pixels) {
    island.show();
    const QImage image = island.pixels();
    const int middle = int(row->barRect().center().y());
    // The track is white at 12 % over black, about 30.6 per channel.
    const QColor track = overBlack(Qt::white, 0.12);
    // The reset line is white at 40 % over the track: 30.6 + 0.4 × 224.4 = 120.36, which rounds to
    // 120.
    const int line = int(30.6 + 0.4 * (255 - 30.6) + 0.5);
    EXPECT_TRUE(near(at(image, 150, middle), QColor(line, line, line), 4)) << "the resetAt line";
    // x 200 lies past the reset line, so it shows only the plain track. x 40 lies before the end
    // at 90, so it shows the solid lilac.
    EXPECT_TRUE(near(at(image, 200, middle), track, 3));
    EXPECT_TRUE(near(at(image, 40, middle), Brand::lilac(), 3));
    // Between the end (90) and the reset (150), the hatch alternates lilac stripes with gaps of
    // bare track, so both colours must appear in the box.
    EXPECT_TRUE(
        anywhere(image, QRect(105, middle - 10, 40, 20), overBlack(Brand::lilac(), 0.9), 40))
        << "stripes";
    EXPECT_TRUE(anywhere(image, QRect(105, middle - 10, 40, 20), track, 4)) << "between stripes";
    // The handle: white on black, centred on the end.
    EXPECT_TRUE(near(at(image, 90, middle), Qt::white));
    EXPECT_TRUE(near(at(image, 83, middle), Qt::black));
}

// Increased contrast, from the desktop or from the "increaseContrast" default: a stronger track
// and reset line.
TEST_F(Row, IncreasedContrastStrengthensTheTrackAndTheResetLine) {
    island.show();
    const int middle = int(row->barRect().center().y());
    // Uses the same blend as the Pixels test. Off it gives 120. On, it gives 61.2 + 0.7 × 193.8 =
    // 196.86, which rounds to 197.
    const auto resetLine = [](double track, double opacity) {
        const int v = int(255 * track + opacity * (255 - 255 * track) + 0.5);
        return QColor(v, v, v);
    };
    // Each source is switched on and then off. Because the inner loop ends on false, the next
    // source starts from normal contrast.
    const std::function<void(bool)> sources[] = {
        [](bool on) { DesktopSettings::shared().setIncreaseContrast(on); },
        [this](bool on) { model().defaults().setBoolean("increaseContrast", on); }};
    for (const auto& contrast : sources) {
        for (const bool on : {true, false}) {
            contrast(on);
            const QImage image = island.pixels();
            EXPECT_TRUE(near(at(image, 200, middle), overBlack(Qt::white, on ? 0.24 : 0.12), 3));
            const QColor line = resetLine(on ? 0.24 : 0.12, on ? 0.7 : 0.4);
            EXPECT_TRUE(near(at(image, 150, middle), line, 4));
        }
    }
}
