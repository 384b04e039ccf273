/*
 * Checks the Segments picker: the pure layout of its track, segments and sliding pill, its painted
 * colours, selection by tap, keyboard and accessibility action, and its spoken announcement. A tap
 * sets selection and pillPosition and emits selected. The announcement text comes from the
 * setAnnounce closure and reaches the setAnnouncer sink only once the event loop runs. The fixture
 * turns reduced motion on so the pill is already in place when read, and one test turns it back
 * off to see the pill still moving.
 */
#include "look/segments.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include "look/brand.h"
#include "look/desktop_settings.h"
#include "look_kit.h"

namespace brindlecap {
namespace {

using namespace testing_look;

class SegmentsTest : public LookTest {
protected:
    void SetUp() override {
        // LookTest's setup runs first, and then reduced motion is turned on for every test here.
        LookTest::SetUp();
        DesktopSettings::shared().setReduceMotion(true);  // the pill goes straight to its place
    }
};

TEST_F(SegmentsTest, Geometry) {
    // A 40-high rect gives a 32-high track. A 2-point inset leaves 300 points, so each of the 3
    // segments is 100 wide: segment 0 starts at x=2 and segment 2 at 2 + 2 × 100 = 202.
    const SegmentsLayout layout = layoutSegments(QRectF(0, 0, 304, 40), 3);
    EXPECT_EQ(layout.track, QRectF(0, 0, 304, 32));
    EXPECT_EQ(layout.segment(0), QRectF(2, 2, 100, 28));
    EXPECT_EQ(layout.segment(2), QRectF(202, 2, 100, 28));
    // pill(0.5) sits halfway between segments 0 and 1, at x = 2 + 0.5 × 100 = 52, which is how a
    // fractional position is drawn during a slide.
    EXPECT_EQ(layout.pill(0.5), QRectF(52, 2, 100, 28));
    EXPECT_EQ(layout.indexAt(QPointF(150, 10)), 1);
    EXPECT_EQ(layout.indexAt(QPointF(303, 10)), -1);  // the inset takes no taps
    // x=301 is inside segment 2, which ends at 302.
    EXPECT_EQ(layout.indexAt(QPointF(301, 10)), 2);
}

TEST_F(SegmentsTest, SelectedSegmentOnLilac) {
    Island island(QSize(304, 32));
    // The second argument is the starting selection, and the third is the accessible name, as the
    // Accessibility test shows.
    Segments picker({"1 hour", "3 hours", "6 hours"}, 1, "Signal before", &island);
    picker.setGeometry(0, 0, 304, 32);
    QImage image = island.pixels();
    // x=110 falls in segment 1 (102–202), so it shows the pill. x=10 falls in segment 0 and shows
    // the bare track.
    EXPECT_TRUE(near(at(image, 110, 16), Brand::lilac()));                  // the pill
    EXPECT_TRUE(near(at(image, 10, 16), overBlack(Qt::white, 0.12)));       // the track
    EXPECT_TRUE(anywhere(image, QRect(120, 8, 64, 16), Brand::ink(), 24));  // its title
    EXPECT_TRUE(anywhere(image, QRect(20, 8, 64, 16), Qt::white, 8));       // another title

    DesktopSettings::shared().setIncreaseContrast(true);
    image = island.pixels();
    EXPECT_GT(at(image, 150, 0).red(), 120);  // the outline
}

TEST_F(SegmentsTest, TapSelectsAndAnnouncesAfterwards) {
    // This picker has no parent and is never shown; clicks are sent to it directly.
    Segments picker({"Slower", "Usual", "Faster"}, 1, "Pace");
    picker.resize(300, 32);
    QStringList heard;
    int announcements = 0;
    // Counts each time the text is built, to show that the click itself builds none.
    picker.setAnnounce([&] {
        ++announcements;
        return QStringLiteral("Pace %1").arg(picker.titles().at(picker.selection()));
    });
    // Collects each sentence in `heard` instead of speaking it.
    picker.setAnnouncer([&](const QString& sentence) { heard << sentence; });
    QSignalSpy selected(&picker, &Segments::selected);

    // x=250 of a 300-wide picker falls in the third segment, index 2.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(250, 16));
    EXPECT_EQ(picker.selection(), 2);
    // Reduced motion from the fixture puts the pill at 2 at once.
    EXPECT_EQ(picker.pillPosition(), 2);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.first().first().toInt(), 2);
    // The sentence is built after the tap's own work.
    EXPECT_EQ(announcements, 0);
    // processEvents runs the deferred announcement.
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, QStringList{"Pace Faster"});

    // The selected segment again sets it again and announces again.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(250, 16));
    QCoreApplication::processEvents();
    EXPECT_EQ(selected.count(), 2);
    EXPECT_EQ(heard, (QStringList{"Pace Faster", "Pace Faster"}));

    // Without an announcement nothing is said.
    picker.setAnnounce(nullptr);
    // x=20 falls in the first segment.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(20, 16));
    QCoreApplication::processEvents();
    EXPECT_EQ(picker.selection(), 0);
    EXPECT_EQ(heard.size(), 2);
}

TEST_F(SegmentsTest, ThePillSlidesWhenMotionIsAllowed) {
    // Motion is allowed here, so tap() starts the pill's slide. Right after it, the selection is
    // already 2 while pillPosition still reads 0.
    DesktopSettings::shared().setReduceMotion(false);
    Segments picker({"A", "B", "C"}, 0, "Letters");
    picker.resize(300, 32);
    picker.tap(2);
    EXPECT_EQ(picker.selection(), 2);
    EXPECT_EQ(picker.pillPosition(), 0);  // still on its way
}

// The Tab key reaches the picker; the arrow keys move its choice one segment at a time (not past
// either end) and read it out as a tap does, Space taps the chosen one again, and readers find
// the choice as the picker's value.
TEST_F(SegmentsTest, TheKeyboardMovesTheChoiceAndReadersFollowIt) {
    Island island(QSize(300, 32));
    auto* picker = new Segments({"Slower", "Usual", "Faster"}, 1, "Pace", &island);
    picker->setGeometry(0, 0, 300, 32);
    QStringList heard;
    picker->setAnnounce([picker] { return picker->titles().at(picker->selection()); });
    picker->setAnnouncer([&](const QString& sentence) { heard << sentence; });
    island.show();
    // The island must be the active window before focus and key clicks reach the picker, hence the
    // wait.
    island.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&island));
    // Qt::TabFocus means the picker takes focus from the Tab key but not from a click.
    EXPECT_EQ(picker->focusPolicy(), Qt::TabFocus);
    picker->setFocus(Qt::TabFocusReason);
    struct Step {
        Qt::Key key;
        int selection;
        QStringList heard;
    };
    // Each step lists the whole transcript heard so far, so a step that says nothing leaves it
    // unchanged.
    const Step steps[] = {
        {Qt::Key_Right, 2, {"Faster"}},
        {Qt::Key_Right, 2, {"Faster"}},  // the end: nothing moves, nothing is said
        {Qt::Key_Left, 1, {"Faster", "Usual"}},
        {Qt::Key_Up, 0, {"Faster", "Usual", "Slower"}},
        {Qt::Key_Up, 0, {"Faster", "Usual", "Slower"}},
        {Qt::Key_Down, 1, {"Faster", "Usual", "Slower", "Usual"}},
        {Qt::Key_Space, 1, {"Faster", "Usual", "Slower", "Usual", "Usual"}},
    };
    for (const Step& step : steps) {
        // Keys go to the focused widget, which must be the picker for the selection to move.
        QTest::keyClick(QApplication::focusWidget(), step.key);
        QCoreApplication::processEvents();
        EXPECT_EQ(picker->selection(), step.selection);
        EXPECT_EQ(heard, step.heard);
    }
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(picker);
    // After the steps the choice is Usual, index 1. Readers get it as the accessible value and as
    // the selected state of child 1.
    EXPECT_EQ(face->text(QAccessible::Value), "Usual");
    EXPECT_TRUE(face->child(1)->state().selected);
}

TEST_F(SegmentsTest, Accessibility) {
    Segments picker({"Notch", "Menu bar"}, 0, "Place");
    picker.setTip("Where the island lives");
    picker.resize(200, 32);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&picker);
    // Role PageTabList, with the name from the constructor, the description from setTip and one
    // child per title.
    EXPECT_EQ(face->role(), QAccessible::PageTabList);
    EXPECT_EQ(face->text(QAccessible::Name), "Place");
    EXPECT_EQ(face->text(QAccessible::Description), "Where the island lives");
    ASSERT_EQ(face->childCount(), 2);
    EXPECT_TRUE(face->child(0)->state().selected);
    EXPECT_FALSE(face->child(1)->state().selected);
    EXPECT_EQ(face->child(1)->text(QAccessible::Name), "Menu bar");
    // Pressing a child through its action interface selects it, as a tap does.
    face->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(picker.selection(), 1);
    EXPECT_TRUE(face->child(1)->state().selected);
}

}  // namespace
}  // namespace brindlecap
