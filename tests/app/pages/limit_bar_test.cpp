#include "pages/limit_bar.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "../look/look_kit.h"
#include "usage_kit.h"
#include "pages/usage_axis.h"
#include "look/brand.h"

using namespace brindlecap;
using namespace usagetest;
using namespace brindlecap::testing_look;

namespace {

constexpr double fiveHours = 18000;
constexpr Date reset = monday1420 + 9000;  // halfway along the axis

BarInput input(const Forecast& forecast, qreal width = 300) {
    BarInput in;
    in.width = width;
    in.forecast = forecast;
    in.span = fiveHours;
    in.now = monday1420;
    in.end = endOf(forecast);
    in.runsOutEarly = forecast.limit.used < 100 && forecast.runsOut &&
                      *forecast.runsOut < forecast.limit.resetsAt;
    in.withoutWidth = 100;
    return in;
}

// 40 used at 40 an hour: out after 1.5 h, 3,600 s before the halfway reset.
const Forecast early = forecast(Tool::codex, Window::fiveHours, 40, reset, 40);
const Forecast idle = forecast(Tool::claude, Window::fiveHours, 25, reset, 0);
const Forecast usedUp = forecast(Tool::claude, Window::fiveHours, 100, reset, 0);
const Forecast lasting = forecast(Tool::claude, Window::fiveHours, 20, reset, 5);

}  // namespace

TEST(LimitBar, RowGeometry) {
    struct Case {
        const char* name;
        BarInput in;
        qreal endX;
        std::optional<QRectF> hatch;
        QRectF solid;
        bool handle;
    };
    BarInput beforeGrowing = input(early);
    beforeGrowing.grown = 0;
    BarInput beyond = input(lasting);
    beyond.forecast.limit.resetsAt = monday1420 + 2 * fiveHours;
    beyond.end = beyond.forecast.limit.resetsAt;
    const Case cases[] = {
        {"runs out early", input(early), 90, QRectF(90, 0, 60, 34), QRectF(0, 0, 90, 34), true},
        {"before the grow-in", beforeGrowing, 0, QRectF(0, 0, 150, 34), QRectF(0, 0, 0, 34), true},
        {"used up: hatched from the left edge", input(usedUp), 0, QRectF(0, 0, 150, 34),
         QRectF(0, 0, 0, 34), false},
        {"idle: the slim bar", input(idle), 150, std::nullopt, QRectF(5, 5, 140, 24), false},
        {"lasts: solid to the reset", input(lasting), 150, std::nullopt, QRectF(0, 0, 150, 34),
         false},
        {"reset beyond the axis", beyond, 300, std::nullopt, QRectF(0, 0, 300, 34), false},
    };
    for (const Case& c : cases) {
        const BarGeometry g = layoutBar(c.in, BarScale::row());
        EXPECT_DOUBLE_EQ(g.endX, c.endX) << c.name;
        EXPECT_EQ(g.hatch, c.hatch) << c.name;
        EXPECT_EQ(g.solid, c.solid) << c.name;
        EXPECT_EQ(g.handle.has_value(), c.handle) << c.name;
        EXPECT_EQ(g.handleHit.has_value(), c.handle) << c.name;
    }
    // The reset line stays inside the bar when the reset lies beyond the axis.
    EXPECT_EQ(layoutBar(beyond, BarScale::row()).resetLine, QRectF(299, 0, 1, 34));
    EXPECT_EQ(layoutBar(input(early), BarScale::row()).resetLine, QRectF(150, 0, 1, 34));
}

TEST(LimitBar, HandleHoverLineAndTicks) {
    BarInput in = input(early);
    in.hover = 0.25;
    in.lines = {0.1, 0.5};
    const BarGeometry g = layoutBar(in, BarScale::row());
    EXPECT_EQ(g.handle, QRectF(82, -7, 16, 48)) << "centred on the end";
    EXPECT_EQ(g.handleHit, QRectF(73, -7, 34, 48));
    EXPECT_EQ(g.hoverLine, QRectF(75, -4, 1, 42)) << "4 beyond the bar";
    EXPECT_EQ(g.lineXs, (std::vector<qreal>{30, 150}));
}

TEST(LimitBar, WithoutLabel) {
    struct Case {
        const char* name;
        Forecast forecast;
        qreal width;
        bool tried;
        std::optional<qreal> x;
    };
    const Case cases[] = {
        // 60 hatched on 300: too narrow.
        {"too narrow", early, 300, false, std::nullopt},
        // 180 hatched on 900 from 270: centred, (180 - 120) / 2 = 30 beyond the end.
        {"centred", early, 900, false, 300},
        // 150 hatched from 0 (used up): 15 beyond, never closer than 8.
        {"used up", usedUp, 300, false, 15},
        {"hidden while tried", early, 900, true, std::nullopt},
    };
    for (const Case& c : cases) {
        BarInput in = input(c.forecast, c.width);
        in.tried = c.tried;
        const BarGeometry g = layoutBar(in, BarScale::row());
        EXPECT_EQ(g.label ? std::optional(g.label->x()) : std::nullopt, c.x) << c.name;
        if (g.label) {
            EXPECT_EQ(g.label->size(), QSizeF(112, 20)) << c.name;
        }
    }
    // Just wide enough, the label keeps 24 from the handle of a limit that runs out early.
    Forecast wide = early;
    wide.limit.resetsAt = monday1420 + 5400 + 0.5 * fiveHours;  // 150 hatched on 300
    const BarGeometry g = layoutBar(input(wide), BarScale::row());
    ASSERT_TRUE(g.label);
    EXPECT_DOUBLE_EQ(g.label->x(), 90 + 24);
}

TEST(LimitBar, MiniGeometry) {
    const BarGeometry idleBar = layoutBar(input(idle, 200), BarScale::mini());
    EXPECT_EQ(idleBar.solid, QRectF(2, 2, 96, 4)) << "2 short of both ends, 4 high";
    EXPECT_FALSE(idleBar.hatch);
    const BarGeometry used = layoutBar(input(usedUp, 200), BarScale::mini());
    EXPECT_EQ(used.hatch, QRectF(0, 0, 100, 8));
    EXPECT_EQ(used.resetLine, QRectF(100, 0, 1, 8));
}

// Nothing divides by zero and nothing loops: a bar of no width, an axis of no length, a hatch
// without a step.
TEST(LimitBar, DegenerateSizes) {
    const BarGeometry none = layoutBar(input(early, 0), BarScale::row());
    EXPECT_EQ(none.endX, 0);
    EXPECT_EQ(none.resetX, 0);
    EXPECT_FALSE(none.hatch);
    BarInput noAxis = input(early);
    noAxis.span = 0;
    const BarGeometry flat = layoutBar(noAxis, BarScale::row());
    EXPECT_EQ(flat.endX, 0);
    EXPECT_EQ(flat.resetX, 0);
    EXPECT_EQ(axisFraction(100, 0), 0);
    EXPECT_EQ(axisFraction(std::nan(""), 100), 0);
    EXPECT_EQ(axisFraction(-5, 100), 0);
    EXPECT_EQ(axisFraction(500, 100), 1);

    EXPECT_TRUE(hatchPath(QRectF(0, 0, 100, 34), 0).isEmpty());
    EXPECT_TRUE(hatchPath(QRectF(0, 0, 100, 34), -3).isEmpty());
    EXPECT_TRUE(hatchPath(QRectF(0, 0, 100, 34), std::nan("")).isEmpty());
    EXPECT_TRUE(hatchPath(QRectF(0, 0, 0, 34), 11.3).isEmpty());
}

TEST(LimitBar, HatchStripes) {
    // From one height left of the rectangle, a 45-degree stripe every step until past its right.
    const QPainterPath path = hatchPath(QRectF(10, 0, 20, 10), 6);
    ASSERT_EQ(path.elementCount(), 10);  // x = 0, 6, 12, 18, 24
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(0, 10));
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(10, 0));
    EXPECT_EQ(QPointF(path.elementAt(8)), QPointF(24, 10));
    EXPECT_EQ(QPointF(path.elementAt(9)), QPointF(34, 0));
}

// The painted bar: the reset line and the hatch where the geometry puts them.
TEST(LimitBar, Pixels) {
    QImage image(300, 34, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        paintBar(painter, layoutBar(input(early), BarScale::row()),
                 BarStyle{toolColor(Tool::codex), false, {}});
    }
    const QColor track = overBlack(Qt::white, 0.12);
    // Solid lilac before the end, the track after the reset, the reset line on it.
    EXPECT_TRUE(near(at(image, 40, 17), Brand::lilac()));
    EXPECT_TRUE(near(at(image, 220, 17), track));
    const QColor line(int(30.6 + 0.4 * (255 - 30.6) + 0.5), int(30.6 + 0.4 * (255 - 30.6) + 0.5),
                      int(30.6 + 0.4 * (255 - 30.6) + 0.5));
    EXPECT_TRUE(near(at(image, 150, 17), line, 4));
    // The hatch: stripes of lilac at 0.9 with the track between them.
    const QRect hatched(95, 4, 50, 26);
    EXPECT_TRUE(anywhere(image, hatched, overBlack(Brand::lilac(), 0.9), 40));
    EXPECT_TRUE(anywhere(image, hatched, track, 4));
}
