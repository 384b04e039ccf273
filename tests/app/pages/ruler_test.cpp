/*
 * Checks the ruler drawn under a time axis. It covers which ticks keep a label clear of the axis
 * ends, how hour labels follow the locale's clock, and where layoutRuler places the "now", mark
 * and hover labels for a given width. It also covers how a pointer's x becomes a fraction of the
 * width and how much height stacked rows reserve. Times are built from monday1420 plus the minute,
 * hour and day steps, and the hover text shows that the axis runs forward from that instant over
 * the given span.
 */
#include "pages/ruler.h"

#include <date/tz.h>
#include <gtest/gtest.h>

#include "kit/print.h"
#include "usage_kit.h"

using namespace brindlecap;
using namespace usagetest;
using namespace Qt::StringLiterals;

// The margins are exclusive: ticks lying exactly on 0.15 and 0.95 lose their labels too, so of
// five ticks only 0.5 keeps one. That tick is 14:20 plus 2 h 40 min, which is 5 PM.
TEST(Ruler, MarksKeepAwayFromTheEnds) {
    const Pinned pinned;
    // Five hours: 0.15 < at < 0.95. A tick 30 minutes away (0.1) and one 4 h 50 min away
    // (0.97) get no label.
    const std::vector<Tick> hourly{{0.1, monday1420 + 40 * minute},
                                   {0.15, monday1420 + 45 * minute},
                                   {0.5, monday1420 + 2 * hour + 40 * minute},
                                   {0.95, monday1420 + 4 * hour + 40 * minute},
                                   {0.97, monday1420 + 4 * hour + 50 * minute}};
    const auto five = marks(Window::fiveHours, hourly);
    EXPECT_EQ(positions(five), (std::vector<double>{0.5}));
    EXPECT_EQ(five.front().title, us(u"5_PM"));
    // The week: 0.08 < at < 0.9; a midnight 12 hours away on a seven-day axis (0.07) has none.
    const std::vector<Tick> nightly{{0.07, monday1420 + 9 * hour + 40 * minute},
                                    {0.08, monday1420 + 9 * hour + 40 * minute},
                                    {0.3, monday1420 + day + 9 * hour + 40 * minute},
                                    {0.9, monday1420 + 6 * day}};
    // The 0.08 and 0.9 ticks sit on the bounds and are dropped. The 0.3 tick is Monday 14:20 plus
    // one day and 9 h 40 min, which is Wednesday 00:00, so it is titled "Wed".
    const auto week = marks(Window::week, nightly);
    EXPECT_EQ(positions(week), (std::vector<double>{0.3}));
    EXPECT_EQ(week.front().title, u"Wed"_s);
}

TEST(Ruler, HourMarksFollowTheLocalesClock) {
    brindlecap::Wording::useLocale("de_DE", "Europe/Berlin");
    // This is the same instant as the "5 PM" above, read with Berlin's zone and a German 24-hour
    // clock.
    const auto de = marks(Window::fiveHours, {{0.5, monday1420 + 2 * hour + 40 * minute}});
    EXPECT_EQ(de.front().title, u"23:00"_s) << "a 24-hour clock: the time";
    const Pinned pinned;
    // The span is 18000 s, five hours from 14:20. The whole hours fall at 0.13, 0.33, 0.53, 0.73
    // and 0.93, and 15:00 is inside the 0.15 margin, which leaves four marks from 16:00 to 19:00.
    EXPECT_EQ(marks(Window::fiveHours, 18000, monday1420).size(), 4u) << "16:00 to 19:00";
}

TEST(Ruler, Layout) {
    const Pinned pinned;
    const std::vector<Mark> shown{{0.25, u"Tue"_s}, {0.5, u"Wed"_s}};
    const RulerGeometry week =
        layoutRuler(Window::week, shown, 400, std::nullopt, 4 * day, monday1420);
    // "now" is placed with no hover (nullopt); each mark's x is its fraction times the width of
    // 400.
    EXPECT_EQ(week.now.box.center(), QPointF(13, 9));
    EXPECT_EQ(week.marks[0].box.center().x(), 117) << "100, then 17 to the right";
    EXPECT_TRUE(week.marks[0].shown);
    EXPECT_FALSE(week.hover);

    // Hovering hides the labels within 30 of the pointer; "now" stays.
    const RulerGeometry hovered = layoutRuler(Window::week, shown, 400, 0.3, 4 * day, monday1420);
    EXPECT_FALSE(hovered.marks[0].shown) << "20 away";
    EXPECT_TRUE(hovered.marks[1].shown) << "80 away";
    ASSERT_TRUE(hovered.hover);
    EXPECT_EQ(hovered.hover->text, us(u"Tue 7:08_PM"));
    EXPECT_EQ(hovered.hover->box.center(), QPointF(120, 9));
    EXPECT_EQ(hovered.hover->box.height(), 18);

    // The hover label's centre keeps 34 from both ends.
    const auto centre = [&](double hover) {
        return layoutRuler(Window::fiveHours, {}, 400, hover, 18000, monday1420)
            .hover->box.center()
            .x();
    };
    EXPECT_EQ(centre(0), 34);
    EXPECT_EQ(centre(0.05), 34);
    EXPECT_EQ(centre(1), 366);
    EXPECT_EQ(layoutRuler(Window::fiveHours, {}, 400, 0.5, 18000, monday1420).hover->text,
              us(u"4:50_PM"));
}

// The fraction is x divided by the width, clamped to 0…1, so 50 of 200 is 0.25 and points left or
// right of the ruler give 0 or 1. A zero or negative width gives nullopt instead of dividing by
// it.
TEST(Ruler, HoverNeedsAWidth) {
    EXPECT_EQ(hoverFraction(50, 0), std::nullopt);
    EXPECT_EQ(hoverFraction(50, -3), std::nullopt);
    EXPECT_EQ(hoverFraction(50, 200), 0.25);
    EXPECT_EQ(hoverFraction(-10, 200), 0);
    EXPECT_EQ(hoverFraction(250, 200), 1);
}

// The height is rows times row height plus a gap between each pair: 3 × 62 + 2 × 12 = 210, and 2 ×
// 32 + 10 = 74. One row has no gap, and zero rows take no height.
TEST(Ruler, ReservedHeights) {
    EXPECT_EQ(rowsHeight(3, 62, 12), 210) << "three rows of the timeline";
    EXPECT_EQ(rowsHeight(1, 62, 12), 62);
    EXPECT_EQ(rowsHeight(0, 62, 12), 0);
    EXPECT_EQ(rowsHeight(2, 32, 10), 74) << "two of the strip";
}
