/*
 * Checks the usage strip's texts, geometry and widget. stripTip, stripHint, stripSpoken and
 * stripLine produce the strings and coloured spans. layoutStrip turns a width and two counts into
 * rectangles. Strip is then drawn inside an Island, and the test reads back pixels, the click
 * callback and the accessibility interface. The two forecasts share one reset time, and the
 * current time is always monday1420.
 */
#include "pages/strip.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QSignalSpy>
#include <QtTest/QTest>

#include "../look/look_kit.h"
#include "kit/fakes.h"
#include "kit/print.h"
#include "usage_kit.h"
#include "look/brand.h"

using namespace brindlecap;
using namespace usagetest;
using namespace brindlecap::testing_look;
using namespace Qt::StringLiterals;

namespace {

constexpr Date reset = monday1420 + 4 * hour + 40 * minute;  // 19:00
// Codex at 40% used runs out before the shared reset, which is why its line below is plain white
// rather than dimmed.
const Forecast codexEarly = forecast(Tool::codex, Window::fiveHours, 40, reset, 30);
// Claude at 20% used lasts until the reset, which makes it the calm, dimmed case.
const Forecast claudeLasting = forecast(Tool::claude, Window::fiveHours, 20, reset, 5);

}  // namespace

TEST(Strip, Texts) {
    const Pinned pinned;
    EXPECT_EQ(stripTip(Window::week), u"Show the weekly limit in full"_s);
    EXPECT_EQ(stripTip(Window::fiveHours), u"Show the 5-hour limit in full"_s);
    EXPECT_EQ(stripHint(Window::week), u"Shows the weekly limit in full."_s);
    // The spoken form is the window title, then each forecast's tool and percentage followed by
    // its own spoken detail, then one sentence for each missing tool.
    EXPECT_EQ(stripSpoken(Window::fiveHours, {codexEarly}, {Tool::claude}, monday1420),
              u"5-hour limit. Codex, 40% used. "_s + spoken(codexEarly, monday1420) +
                  u" Claude, no session now."_s);

    // A calm limit is dimmed after its title; one that runs out early is white.
    const TextLine calm = stripLine(claudeLasting, monday1420);
    // A line's left side is two spans: the tool title, then the rest.
    ASSERT_EQ(calm.left.size(), 2u);
    EXPECT_EQ(calm.left[0].text, u"Claude"_s);
    EXPECT_EQ(calm.left[0].color, QColor(Qt::white));
    // The time is the shared reset, 19:00, shown in 12-hour form.
    EXPECT_EQ(calm.left[1].text, us(u" 20% · lasts until the reset at 7:00_PM"));
    EXPECT_EQ(calm.left[1].color, withOpacity(Qt::white, 0.72));
    EXPECT_EQ(stripLine(codexEarly, monday1420).left[1].color, QColor(Qt::white));
    // A tool with no forecast keeps the same two-span shape, with its second span saying there is
    // no session.
    EXPECT_EQ(missingLine(Tool::codex).left[1].text, u" · no session now"_s);
}

TEST(Strip, Layout) {
    // Text 12 in from every side, the head 20 high with 8 below, items 32 high and 10 apart.
    const StripLayout one = layoutStrip(424, 1, 3);
    EXPECT_EQ(one.head, QRectF(12, 12, 400, 20));
    EXPECT_EQ(one.lines, (std::vector<QRectF>{QRectF(12, 40, 400, 20)}));
    EXPECT_EQ(one.bars, (std::vector<QRectF>{QRectF(12, 64, 400, 8)}));
    EXPECT_EQ(one.height, 40 + 3 * 32 + 2 * 10 + 12) << "the reserve holds three rows";
    // The second line starts 32+10 below the first: 40+42=82.
    EXPECT_EQ(layoutStrip(424, 2, 0).lines[1].top(), 82);
    // Two items with a reserve of 1 still take both rows: 2*32+10=74, so the larger count sets the
    // height.
    EXPECT_EQ(layoutStrip(424, 2, 1).height, 40 + 74 + 12);
    // A zero width must not give a negative head width.
    EXPECT_GE(layoutStrip(0, 1, 1).head.width(), 0);
}

class StripWidget : public LookTest {
protected:
    testkit::Harness harness;
};

TEST_F(StripWidget, HoverClickAndAccessibility) {
    const Pinned pinned;
    int clicks = 0;
    Island island(QSize(448, 160));
    Strip strip(
        harness.model(), [&] { ++clicks; }, &island);
    strip.setState({Window::fiveHours, {codexEarly}, {Tool::claude}, 2, monday1420});
    // The strip's height comes from its own heightForWidth, so the geometry matches the layout
    // tested above.
    strip.setGeometry(0, 0, 448, strip.heightForWidth(448));
    island.show();
    EXPECT_EQ(strip.toolTip(), u"Show the 5-hour limit in full"_s);

    QImage rest = island.pixels();
    EXPECT_TRUE(near(at(rest, 4, 4), Qt::black)) << "no background at rest";
    // The enter event is sent straight to the strip, so the hover state does not depend on a real
    // pointer.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(&strip, &enter);
    QImage hovered = island.pixels();
    // x=6 lies inside the 12-pixel margin left of the text, so the hover background reaches past
    // the text.
    EXPECT_TRUE(near(at(hovered, 6, 40), overBlack(Qt::white, 0.06), 2))
        << "a faint background 12 beyond the text";

    // (200,50) falls inside the first line, and a left click there fires the callback exactly
    // once.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(200, 50));
    EXPECT_EQ(clicks, 1);

    // The strip presents itself as a button. Its name is the spoken summary and its description is
    // the hint.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&strip);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_TRUE(face->text(QAccessible::Name).startsWith(u"5-hour limit. Codex, 40% used."_s));
    EXPECT_EQ(face->text(QAccessible::Description), u"Shows the 5-hour limit in full."_s);
}

// The mini bars: an idle limit a 4-high line from 2 to 2 short of its reset, a used-up one
// hatched from the left edge to its reset, a missing tool an empty track.
TEST_F(StripWidget, MiniBars) {
    const Pinned pinned;
    Island island(QSize(324, 200));
    Strip strip(harness.model(), nullptr, &island);
    // 9000 seconds is half of the five-hour window, so the reset falls at the bar's midpoint. A
    // width of 324 leaves a 300-wide bar, so the midpoint is 150.
    const Date halfway = monday1420 + 9000;
    strip.setState({Window::fiveHours,
                    {forecast(Tool::claude, Window::fiveHours, 20, halfway, 0),
                     forecast(Tool::codex, Window::fiveHours, 100, halfway, 0)},
                    {Tool::claude},
                    3,
                    monday1420});
    strip.setGeometry(0, 0, 324, strip.heightForWidth(324));
    island.show();
    const QImage image = island.pixels();
    const StripLayout layout = strip.currentLayout();
    // The bars follow the forecasts in order, then the missing tools.
    const QRectF idle = layout.bars[0], used = layout.bars[1], empty = layout.bars[2];
    // Idle: orange in the middle of the bar up to 2 short of the reset (150), track above it.
    EXPECT_TRUE(near(at(image, int(idle.left()) + 60, int(idle.top()) + 4), Brand::orange(), 8));
    EXPECT_TRUE(
        near(at(image, int(idle.left()) + 60, int(idle.top()) + 1), overBlack(Qt::white, 0.12), 6));
    // At 149 we are past the line's end at 148, so no orange appears even with a wide tolerance.
    EXPECT_FALSE(near(at(image, int(idle.left()) + 149, int(idle.top()) + 4), Brand::orange(), 40));
    // Used up: lilac stripes from the left edge; nothing of the solid part.
    EXPECT_TRUE(anywhere(image, QRect(int(used.left()) + 2, int(used.top()), 20, 8),
                         overBlack(Brand::lilac(), 0.9), 50));
    EXPECT_TRUE(near(at(image, int(empty.left()) + 100, int(empty.top()) + 4),
                     overBlack(Qt::white, 0.12), 6));
}
