/*
 * Checks the look kit's buttons and switch by drawing each on a black Island, grabbing its pixels
 * and probing points against expected colours, then driving it with synthetic mouse, key, hover
 * and accessibility events. Every test derives from LookTest, so the shared DesktopSettings starts
 * and ends with reduce motion and increase contrast off, and tests that flip those settings rely
 * on that reset. Style structs are checked directly where a scale or opacity is a pure function of
 * flags, and the widgets are then checked for the pixels those values should produce.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include "look/brand.h"
#include "look/desktop_settings.h"
#include "look/fonts.h"
#include "look/lilac_switch.h"
#include "look/link_button.h"
#include "look/main_button.h"
#include "look/small_button.h"
#include "look_kit.h"

namespace brindlecap {
namespace {

using namespace testing_look;

// Empty fixture; it exists so TEST_F picks up LookTest's SetUp and TearDown, which reset the
// shared desktop settings around each test.
class Buttons : public LookTest {};

// Sends the pointer into the widget.
void hover(QWidget& widget) {
    // Point (2, 2) serves as both local and window position and is mapped to global for the screen
    // position; the tests below expect isOver() to turn true after this event is sent.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget.mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(&widget, &enter);
}

// Four cases over primary and enabled; both disabled cases expect the same dim fill and text, so
// only an enabled button tells primary from secondary.
TEST_F(Buttons, MainButtonFills) {
    struct Case {
        bool primary, enabled;
        QColor fill, text;
    };
    for (const Case& c : {Case{true, true, Brand::orange(), Brand::ink()},
                          {true, false, overBlack(Qt::white, 0.07), overBlack(Qt::white, 0.4)},
                          {false, true, overBlack(Qt::white, 0.18), Qt::white},
                          {false, false, overBlack(Qt::white, 0.07), overBlack(Qt::white, 0.4)}}) {
        // Encodes the case as a two-digit number, for example primary and disabled traces as 10,
        // so a failing case can be told apart.
        SCOPED_TRACE(c.primary * 10 + c.enabled);
        Island island(QSize(400, 40));
        MainButton button("Move 12 GB to the Trash", c.primary, &island);
        button.setEnabled(c.enabled);
        button.setGeometry(0, 0, 400, 40);
        // The height hint is pinned at 40, matching the geometry set above, so probes at y 20 sit
        // on the vertical middle.
        EXPECT_EQ(button.sizeHint().height(), 40);
        const QImage image = island.pixels();
        // x 8 and x 392 probe just inside both ends of the 400-wide button, so the fill must span
        // the full width and not just the title.
        EXPECT_TRUE(near(at(image, 8, 20), c.fill));
        EXPECT_TRUE(near(at(image, 392, 20), c.fill));
        // Outside the rounded corner the island shows.
        EXPECT_TRUE(near(at(image, 0, 0), Qt::black));
        // The title is drawn in its colour somewhere in the middle.
        EXPECT_TRUE(anywhere(image, QRect(100, 12, 200, 16), c.text, 12));
    }
}

// With still cleared, the pressed scale is expected to be 0.97 for a main button and 0.96 for a
// small one; setting still gives 1.0 for both.
TEST_F(Buttons, PressedButtonsShrinkUnlessStill) {
    MainButtonStyle main{true, true, true, false};
    EXPECT_EQ(main.scale(), 0.97);
    main.still = true;
    EXPECT_EQ(main.scale(), 1.0);
    SmallButtonStyle small{true, false, false, false};
    EXPECT_EQ(small.scale(), 0.96);
    small.still = true;
    EXPECT_EQ(small.scale(), 1.0);

    // With reduced motion on, a real press is expected to leave scale() at 1.0 even though
    // isDown() is true, so the widget's scale must take the desktop setting into account.
    DesktopSettings::shared().setReduceMotion(true);
    MainButton button("Clean", true);
    button.resize(200, 40);
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_TRUE(button.isDown());
    EXPECT_EQ(button.scale(), 1.0);
    QTest::mouseRelease(&button, Qt::LeftButton);
}

// Fill opacity is expected at 0.16 at rest, 0.24 when hovered or under increased contrast, and
// 0.32 when pressed; the last case shows pressing with hover and contrast still gives 0.32, so the
// steps do not add up.
TEST_F(Buttons, SmallButtonFills) {
    struct Case {
        bool pressed, over, contrast;
        qreal opacity;
    };
    for (const Case c : {Case{false, false, false, 0.16},
                         {false, true, false, 0.24},
                         {false, false, true, 0.24},
                         {true, false, false, 0.32},
                         {true, true, true, 0.32}}) {
        EXPECT_EQ((SmallButtonStyle{c.pressed, c.over, false, c.contrast}.fillOpacity()),
                  c.opacity);
    }

    Island island(QSize(120, 32));
    SmallButton button("Stop", &island);
    // A short title like "Stop" gets the 64-wide minimum; the height 32 matches the island, so the
    // probe at y 16 is the middle.
    EXPECT_EQ(button.sizeHint(), QSize(64, 32));  // at least 64 wide
    button.setGeometry(QRect(QPoint(0, 0), button.sizeHint()));
    EXPECT_TRUE(near(at(island.pixels(), 4, 16), overBlack(Qt::white, 0.16)));

    // Only the shared setting changes here, with no call on the button, yet the next grab is
    // expected to show the contrast fill.
    DesktopSettings::shared().setIncreaseContrast(true);
    const QImage contrast = island.pixels();
    EXPECT_TRUE(near(at(contrast, 4, 16), overBlack(Qt::white, 0.24)));
    // The 1-point outline in white at 0.5 over the fill.
    EXPECT_TRUE(near(at(contrast, 32, 0), overBlack(Qt::white, 0.5 + 0.5 * 0.24), 6));

    // Contrast goes back off so the hover probe shows hover's own 0.24 rather than contrast's,
    // which has the same value.
    DesktopSettings::shared().setIncreaseContrast(false);
    // Reduced motion is on before hovering so the hover change is final by the grab that follows.
    DesktopSettings::shared().setReduceMotion(true);  // the hover fade is immediate
    hover(button);
    EXPECT_TRUE(button.isOver());
    EXPECT_TRUE(near(at(island.pixels(), 4, 16), overBlack(Qt::white, 0.24)));

    const SmallButton wide("Show in Files");
    // The width hint is expected to be the title's width in the 14-pixel system font plus 24,
    // rounded up, which for this longer title exceeds the 64 minimum.
    EXPECT_EQ(wide.sizeHint().width(),
              int(std::ceil(textWidth("Show in Files", Font::system(14)) + 24)));
}

// The link's label is expected in lilac at rest and in lilac at 0.8 over black while hovered; its
// hit area reaches past the text, and the accessibility press runs the same callback.
TEST_F(Buttons, LinkIsLilacAndPalerWhileHovered) {
    int clicks = 0;
    Island island(QSize(200, 40));
    LinkButton link(
        "Add folder…", QStringLiteral("plus"), Font::section(), [&] { ++clicks; }, &island);
    const QSize size = link.sizeHint();
    link.setGeometry(QRect(QPoint(0, 0), size));
    // The height hint is the section font's line height rounded up plus 12, matching the label
    // rectangle below that starts at y 6 and leaves 6 at the bottom.
    EXPECT_EQ(size.height(), int(std::ceil(QFontMetricsF(Font::section()).height())) + 12);
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    const QRect label(0, 6, size.width(), size.height() - 12);
    EXPECT_TRUE(anywhere(island.pixels(), label, Brand::lilac(), 4));

    hover(link);
    EXPECT_TRUE(link.isOver());
    const QImage hovered = island.pixels();
    // No pixel may be within 4 of full lilac while hovered, so the hover colour replaces the
    // resting one rather than being drawn on top of it.
    EXPECT_FALSE(anywhere(hovered, label, Brand::lilac(), 4));
    EXPECT_TRUE(anywhere(hovered, label, overBlack(Brand::lilac(), 0.8), 4));

    // The 6 points above the label take clicks too.
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(size.width() / 2, 1));
    // The click at y 1 lies above the label's rectangle, yet it counts.
    EXPECT_EQ(clicks, 1);
    // The accessible interface is expected to report a Button named by the title, and its press
    // action brings clicks to 2.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&link);
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_EQ(face->text(QAccessible::Name), "Add folder…");
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 2);
}

// Return and Enter press a focused button as Space does; not with a modifier, nor while disabled.
TEST_F(Buttons, ReturnPressesTheButton) {
    int clicks = 0;
    Island island(QSize(200, 40));
    LinkButton link(
        "Back", std::nullopt, Font::section(), [&] { ++clicks; }, &island);
    LilacSwitch toggle("Open at login", false, &island);
    // Return and keypad Enter each count once, making 2.
    QTest::keyClick(&link, Qt::Key_Return);
    QTest::keyClick(&link, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(clicks, 2);
    // Shift+Return and Return on a disabled link are both expected to be ignored, so the count
    // stays at 2.
    QTest::keyClick(&link, Qt::Key_Return, Qt::ShiftModifier);
    link.setEnabled(false);
    QTest::keyClick(&link, Qt::Key_Return);
    EXPECT_EQ(clicks, 2);
    // Return on the switch toggles it, taking it from off to checked.
    QTest::keyClick(&toggle, Qt::Key_Return);
    EXPECT_TRUE(toggle.isChecked());
}

// A footer button busy with its work keeps the keyboard: it reads and acts as disabled meanwhile,
// and is disabled once the keyboard leaves it.
TEST_F(Buttons, AnUnavailableMainButtonKeepsTheKeyboard) {
    Island island(QSize(400, 100));
    MainButton stop("Stop 1", true, &island);
    MainButton other("Other", false, &island);
    // The island is shown and activated because a widget only reports focus inside the active
    // window; qWaitForWindowActive stops the test early if activation never happens.
    island.show();
    island.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&island));
    QSignalSpy clicked(&stop, &QAbstractButton::clicked);
    stop.setFocus(Qt::TabFocusReason);
    // Made unavailable while focused, the button is expected to keep focus and stay enabled, but
    // to draw unfilled and report itself disabled to accessibility.
    stop.setAvailable(false);
    EXPECT_TRUE(stop.hasFocus());
    EXPECT_FALSE(stop.style().isFilled());
    EXPECT_FALSE(stop.accessibleNode().enabled);
    // Space, Return, a mouse click and the accessible press action below are each expected to be
    // ignored, leaving clicked at 0.
    QTest::keyClick(&stop, Qt::Key_Space);
    QTest::keyClick(&stop, Qt::Key_Return);
    QTest::mouseClick(&stop, Qt::LeftButton);
    stop.doAccessibleAction(-1, QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicked.count(), 0);
    // Once available again, Return clicks it, bringing the count to 1.
    stop.setAvailable(true);
    QTest::keyClick(&stop, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
    stop.setAvailable(false);
    // Moving focus to the other button is the point at which the unavailable button is expected to
    // become truly disabled.
    other.setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(stop.isEnabled());
    // Without the keyboard, it is disabled at once.
    other.clearFocus();
    // A button without focus is expected to be disabled as soon as it is made unavailable.
    other.setAvailable(false);
    EXPECT_FALSE(other.isEnabled());
}

// The 48×28 switch: off shows a track of white at 0.35 and a white knob at x 14; on shows lilac at
// x 8 and black at x 34 where the knob sits; the corner at (0, 0) shows the island's black.
TEST_F(Buttons, SwitchOffAndOn) {
    Island island(QSize(48, 28));
    LilacSwitch toggle("Open at login", false, &island);
    toggle.setGeometry(0, 0, 48, 28);
    QImage off = island.pixels();
    EXPECT_TRUE(near(at(off, 40, 14), overBlack(Qt::white, 0.35)));  // the track
    EXPECT_TRUE(near(at(off, 14, 14), Qt::white));                   // the knob, leading
    EXPECT_TRUE(near(at(off, 0, 0), Qt::black));

    // Checking it from code is expected to put position() at 1.0 straight away, with no slide.
    toggle.setChecked(true);  // from outside: no animation
    EXPECT_EQ(toggle.position(), 1.0);
    const QImage on = island.pixels();
    EXPECT_TRUE(near(at(on, 8, 14), Brand::lilac()));
    EXPECT_TRUE(near(at(on, 34, 14), Qt::black));  // the knob, trailing

    // A click flips it and slides the knob.
    QSignalSpy toggled(&toggle, &QAbstractButton::toggled);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_EQ(toggled.count(), 1);
    // A click flips the state and emits toggled once at once, while position() still reads 1.0
    // because the slide only starts from there.
    EXPECT_EQ(toggle.position(), 1.0);  // the slide has only begun

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&toggle);
    EXPECT_EQ(face->role(), QAccessible::CheckBox);
    EXPECT_EQ(face->text(QAccessible::Name), "Open at login");
    EXPECT_FALSE(face->state().checked);
    // The toggle action flips it back to checked, and the accessible checked state follows.
    face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_TRUE(face->state().checked);

    // Under reduced motion a click moves the knob at once.
    DesktopSettings::shared().setReduceMotion(true);
    // Under reduced motion the click puts position() at 0.0 at once.
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_EQ(toggle.position(), 0.0);
}

}  // namespace
}  // namespace brindlecap
