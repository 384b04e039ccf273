/*
 * Pins IslandMetrics' arithmetic and IslandShape's painted outlines to exact numbers. Widths are
 * built from the notch: a 190-wide notch plus two 42-wide sides gives the closed 274, and the
 * hover, glance, signal and open states each grow it from there. The shape tests rasterize paths
 * through covers and probe single pixels. They then check that windowMask gives the exact outline
 * without a compositor and a single bounding rectangle with one.
 */
#include "shell/island_geometry.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "look/fonts.h"
#include "shell/x11/x11_window.h"

namespace brindlecap {
namespace {

TEST(IslandMetrics, GlanceSide) {
    struct Case {
        std::optional<qreal> measured;
        qreal side;
    };
    // The cases fit max(42, ceil(measured) + 28). 14 + 28 = 42 stays at the floor, 14.2 rounds up
    // to 15 for 43, 60.01 rounds up to 61 for 89, and no measurement counts as 42.
    for (const Case c : {Case{std::nullopt, 42},
                         {0.0, 42},
                         {10.0, 42},
                         {14.0, 42},
                         {14.2, 43},
                         {60.0, 88},
                         {60.01, 89}}) {
        SCOPED_TRACE(c.measured.value_or(-1));
        EXPECT_EQ(IslandMetrics::sideFor(c.measured), c.side);
    }
    // Measured in 13-point semibold.
    const QString glance = QStringLiteral("42% · 2h 10m");
    EXPECT_EQ(IslandMetrics::side(glance),
              std::max<qreal>(
                  42, std::ceil(textWidth(glance, Font::system(13, Font::Weight::semibold))) + 28));
    EXPECT_EQ(IslandMetrics::side(std::nullopt), 42);
}

// The expected widths fit ceil(width) + 40, held to 440. 299.5 becomes 300 + 40 = 340, 400 reaches
// 440 exactly, 650 stays at 440, and no signal takes no width.
TEST(IslandMetrics, SignalWidth) {
    EXPECT_EQ(IslandMetrics::signalWidthFor(std::nullopt), 0);
    EXPECT_EQ(IslandMetrics::signalWidthFor(300.0), 340);
    EXPECT_EQ(IslandMetrics::signalWidthFor(299.5), 340);
    EXPECT_EQ(IslandMetrics::signalWidthFor(400.0), 440);
    EXPECT_EQ(IslandMetrics::signalWidthFor(650.0), 440);
    EXPECT_EQ(IslandMetrics::signalWidth(std::nullopt), 0);
}

TEST(IslandMetrics, Sizes) {
    struct Case {
        const char* name;
        IslandState state;
        QSizeF size;
    };
    IslandState closed;  // at a 190 x 32 notch, no glance, no signal
    IslandState hovered = closed;
    hovered.isOver = true;
    IslandState signal = closed;
    signal.hasSignal = true;
    signal.signalWidth = IslandMetrics::signalWidthFor(300.0);
    IslandState wideSignal = signal;
    wideSignal.signalWidth = IslandMetrics::signalWidthFor(420.0);
    IslandState underItem = closed;
    underItem.isNotch = false;
    IslandState underItemSignal = underItem;
    underItemSignal.hasSignal = true;
    underItemSignal.signalWidth = 200;
    IslandState open = closed;
    open.isOpen = true;
    open.pageHeight = 200;
    IslandState openNumber = open;
    openNumber.headHasNumber = true;
    IslandState openUnderItem = open;
    openUnderItem.isNotch = false;
    IslandState glance = closed;
    glance.glanceSide = 88;

    // Worked sums: closed is 190 + 2 × 42 = 274, hovered is 8 wider, and the glance is 190 + 2 ×
    // 88 = 366. A 340-wide signal lifts the width to 360 and the height to 74. Under the item the
    // pill stays 320 × 44 even with a 200 signal. Open is 440 wide and 42 + 40 + 56 + 200 + 20 =
    // 358 tall, 96 taller with a number, and 330 under the item, where the top is 14.
    for (const Case& c : {Case{"closed", closed, {274, 32}},
                          {"hovered", hovered, {282, 32}},
                          {"glance", glance, {366, 32}},
                          {"signal", signal, {360, 74}},
                          {"wide signal", wideSignal, {440, 74}},
                          {"under the item", underItem, {320, 44}},
                          {"under the item with a signal", underItemSignal, {320, 44}},
                          {"open", open, {440, 358}},
                          {"open with a number", openNumber, {440, 454}},
                          {"open under the item", openUnderItem, {440, 330}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IslandMetrics::size(c.state), c.size);
    }
}

// With a 32 notch the top row is 42 at the notch and 14 otherwise, with the tabs at 20. shift
// clamps the offset to ±60 and gives 0 when either flag is set. pageRoom at 820 subtracts 42, 40,
// 56 and 30, leaving 652.
TEST(IslandMetrics, TopRadiiShiftAndPageRoom) {
    EXPECT_EQ(IslandMetrics::top(true, 32), 42);
    EXPECT_EQ(IslandMetrics::top(false, 32), 14);
    EXPECT_EQ(IslandMetrics::tabsTop(true, 32), 42);
    EXPECT_EQ(IslandMetrics::tabsTop(false, 32), 20);
    EXPECT_EQ(IslandMetrics::cornerRadius(true, true), 24);
    EXPECT_EQ(IslandMetrics::cornerRadius(true, false), 24);
    EXPECT_EQ(IslandMetrics::cornerRadius(false, true), 12);
    EXPECT_EQ(IslandMetrics::cornerRadius(false, false), 22);
    EXPECT_EQ(IslandMetrics::shift(false, false, 140), 60);
    EXPECT_EQ(IslandMetrics::shift(false, false, -75), -60);
    EXPECT_EQ(IslandMetrics::shift(false, false, 12), 12);
    EXPECT_EQ(IslandMetrics::shift(true, false, 140), 0);
    EXPECT_EQ(IslandMetrics::shift(false, true, 140), 0);
    // A large number takes 96 more of the header, so pages get 96 less.
    EXPECT_EQ(IslandMetrics::pageRoom(820, true, 32, false), 820 - 42 - 40 - 56 - 30);
    EXPECT_EQ(IslandMetrics::pageRoom(820, true, 32, false) -
                  IslandMetrics::pageRoom(820, true, 32, true),
              96);
    // The island is shown when the first or the third flag is set; with all three false it is
    // hidden.
    EXPECT_TRUE(IslandMetrics::isShown(true, false, false));
    EXPECT_TRUE(IslandMetrics::isShown(false, false, true));
    EXPECT_FALSE(IslandMetrics::isShown(false, false, false));
}

// Whether a painted path covers the pixel at (x, y).
bool covers(const QPainterPath& path, int x, int y, QPoint origin = {20, 0}) {
    // The canvas is larger than any tested path and the painter is moved by origin, so points left
    // of zero, such as the flares at -8, still land on it. A pixel counts as covered above half
    // alpha, which allows for antialiased edges.
    QImage image(520, 420, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(origin);
    painter.fillPath(path, Qt::black);
    painter.end();
    return qAlpha(image.pixel(x + origin.x(), y + origin.y())) > 128;
}

// For a 274 × 32 rect with radius 12, the hanging shape keeps its top corner pixels filled and its
// bottom ones empty, while the floating shape leaves even the top-left corner empty.
TEST(IslandShape, HangingTopCornersAreSquare) {
    const QRectF rect(0, 0, 274, 32);
    const QPainterPath hanging = IslandShape{true, 12, 0}.path(rect);
    const QPainterPath floating = IslandShape{false, 12, 0}.path(rect);
    EXPECT_TRUE(covers(hanging, 0, 0));
    EXPECT_TRUE(covers(hanging, 273, 0));
    EXPECT_FALSE(covers(hanging, 0, 31));
    EXPECT_FALSE(covers(hanging, 273, 31));
    EXPECT_FALSE(covers(floating, 0, 0));
    EXPECT_TRUE(covers(floating, 137, 16));
    // The inset shrinks it on every side.
    const QPainterPath inset = IslandShape{true, 12, 0}.insetBy(3).path(rect);
    EXPECT_FALSE(covers(inset, 137, 1));
    EXPECT_TRUE(covers(inset, 137, 4));
    EXPECT_EQ(inset.boundingRect(), rect.adjusted(3, 3, -3, -3));
}

TEST(IslandShape, FlaresSitJustOutsideTheTopCorners) {
    const QPainterPath flares = Flares::path(274);
    // The flares reach 8 past each side and 8 down from the top edge, spanning -8 to 282 (290 in
    // all), and leave nothing between them at the island's middle.
    EXPECT_EQ(flares.boundingRect(), QRectF(-8, 0, 290, 8));
    // Each fills the corner next to the island and leaves the far side of the curve empty.
    EXPECT_TRUE(covers(flares, -1, 0));
    EXPECT_TRUE(covers(flares, -1, 2));
    EXPECT_FALSE(covers(flares, -7, 6));
    EXPECT_TRUE(covers(flares, 274, 0));
    EXPECT_TRUE(covers(flares, 274, 2));
    EXPECT_FALSE(covers(flares, 281, 6));
    EXPECT_FALSE(covers(flares, 137, 4));
}

TEST(IslandShape, MaskIsTheOutlineWithoutACompositorAndItsBoundsWithOne) {
    // 103 centres the 274-wide island in a 480-wide window: (480 - 274) / 2. Without a compositor
    // the mask follows the outline, flares included. With one it is a single rectangle over the
    // outline's bounds, 95 to 385 because of the flares, plus the 4 bottom margin for a height of
    // 36.
    const QPainterPath outline = islandOutline(QSizeF(274, 32), true, 12).translated(103, 0);
    const QRegion hard = windowMask(outline, false);
    EXPECT_TRUE(hard.contains(QPoint(103 + 137, 16)));
    EXPECT_TRUE(hard.contains(QPoint(103 - 2, 0)));    // a flare
    EXPECT_FALSE(hard.contains(QPoint(103 + 1, 31)));  // outside a rounded bottom corner
    EXPECT_FALSE(hard.contains(QPoint(103 - 7, 7)));   // beyond a flare's curve
    const QRegion soft = windowMask(outline, true, QMarginsF(0, 0, 0, 4));
    EXPECT_EQ(soft.boundingRect(), QRect(95, 0, 290, 36));
    EXPECT_EQ(soft.rectCount(), 1);
    EXPECT_TRUE(windowMask(QPainterPath(), false).isEmpty());
}

}  // namespace
}  // namespace brindlecap
