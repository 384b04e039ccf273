/*
 * Turns plain island state and measured text widths into the island's sizes, corner radii,
 * sideways shift and outline paths. `size` builds the open height from `top`, `headHeight` and the
 * page height. `closedSize` reuses `size` with the transient states cleared. `islandOutline` joins
 * the `IslandShape` path with the `Flares` at the notch, in the island's own coordinates.
 */
#include "shell/island_geometry.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

#include "look/fonts.h"
#include "look/shapes.h"

namespace brindlecap {

qreal IslandMetrics::sideFor(std::optional<qreal> measured) {
    // No glance means the bare minimum side; a measured width of 30.2 gives ceil 31 plus 28, so
    // 59.
    if (!measured) return 42;
    return std::max<qreal>(42, std::ceil(*measured) + 28);
}

qreal IslandMetrics::side(const std::optional<QString>& glance) {
    if (!glance) return sideFor(std::nullopt);
    return sideFor(textWidth(*glance, Font::system(13, Font::Weight::semibold)));
}

qreal IslandMetrics::signalWidthFor(std::optional<qreal> measured) {
    if (!measured) return 0;
    // A measured 500 gives 541, which is capped to 440, the open panel's width.
    return std::min<qreal>(std::ceil(*measured) + 40, 440);
}

qreal IslandMetrics::signalWidth(const std::optional<QString>& signal) {
    if (!signal) return 0;
    return signalWidthFor(textWidth(*signal, Font::section()));
}

qreal IslandMetrics::top(bool isNotch, qreal notchHeight) {
    return isNotch ? notchHeight + 10 : 14;
}

qreal IslandMetrics::tabsTop(bool isNotch, qreal notchHeight) {
    return isNotch ? top(isNotch, notchHeight) : 20;
}

qreal IslandMetrics::pageRoom(qreal maxHeight, bool isNotch, qreal notchHeight,
                              bool headHasNumber) {
    // The same rows that `size` adds up, minus 30 at the bottom: maxHeight 800 at a 32-high notch
    // gives 800 − 42 − 40 − 56 − 30 = 632.
    return maxHeight - top(isNotch, notchHeight) - 40 - headHeight(headHasNumber) - 30;
}

bool IslandMetrics::isShown(bool isNotch, bool isOpen, bool hasSignal) {
    return isNotch || isOpen || hasSignal;
}

QSizeF IslandMetrics::size(const IslandState& s) {
    if (s.isOpen)
        return {openWidth, top(s.isNotch, s.notch.height()) + 40 + headHeight(s.headHasNumber) +
                               s.pageHeight + 20};
    // Under the status item the closed island is only the signal pill, at least 320 wide.
    if (!s.isNotch) return {std::max<qreal>(s.signalWidth, 320), 44};
    // With the default 190×32 notch, sides of 42 and the pointer over it: 190 + 84 + 8 = 282. A
    // signal then widens this to at least 360 and adds 42 of height.
    const qreal width = s.notch.width() + 2 * s.glanceSide + (s.isOver ? 8 : 0);
    if (s.hasSignal) return {std::max({width, s.signalWidth, qreal(360)}), s.notch.height() + 42};
    return {width, s.notch.height()};
}

QSizeF IslandMetrics::closedSize(const IslandState& state) {
    IslandState closed = state;
    // Hover and signal would otherwise enlarge the size used as the drawing floor.
    closed.isOpen = closed.isOver = closed.hasSignal = false;
    return size(closed);
}

qreal IslandMetrics::cornerRadius(bool isOpen, bool isNotch) {
    if (isOpen) return 24;
    return isNotch ? 12 : 22;
}

qreal IslandMetrics::shift(bool isOpen, bool isNotch, qreal iconOffset) {
    if (isOpen || isNotch) return 0;
    // Only the closed pill under the status item leans; the offset is clamped to ±60.
    return std::clamp<qreal>(iconOffset, -60, 60);
}

QPainterPath IslandShape::path(const QRectF& rect) const {
    const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
    // Hanging from the top edge, only the bottom corners are rounded.
    const qreal topRadius = hangs ? 0 : radius;
    return roundedRect(inner, {topRadius, topRadius, radius, radius});
}

QPainterPath Flares::flare(const QRectF& rect) {
    QPainterPath path;
    path.moveTo(rect.topLeft());
    path.lineTo(rect.topRight());
    path.lineTo(rect.bottomRight());
    path.quadTo(rect.topRight(), rect.topLeft());
    path.closeSubpath();
    return path;
}

QPainterPath Flares::path(qreal width) {
    QPainterPath path = flare(QRectF(-side, 0, side, side));
    // The right one is the left one mirrored about its own centre.
    QTransform mirror;
    // Together these three steps map x to width + side − x. The flare's right edge at x = side
    // lands on the island's right edge at `width`, and its far edge lands at width + side.
    mirror.translate(width + side / 2, 0);
    mirror.scale(-1, 1);
    mirror.translate(-side / 2, 0);
    path.addPath(mirror.map(flare(QRectF(0, 0, side, side))));
    return path;
}

QPainterPath islandOutline(const QSizeF& size, bool atNotch, qreal radius) {
    QPainterPath outline = IslandShape{atNotch, radius, 0}.path(QRectF(QPointF(0, 0), size));
    // Uniting merges the flares with the body into one filled outline for hit areas and masks.
    if (atNotch) outline = outline.united(Flares::path(size.width()));
    return outline;
}

}  // namespace brindlecap
