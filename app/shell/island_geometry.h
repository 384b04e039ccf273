#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace brindlecap {

// What the island's size depends on, as plain values.
struct IslandState {
    bool isNotch = true;    // at the top centre of a screen, around a real or drawn notch
    QSizeF notch{190, 32};  // the notch the closed island wraps around
    bool isOpen = false;
    bool isOver = false;    // the pointer is over the closed island
    qreal glanceSide = 42;  // IslandMetrics::side of the glance
    bool hasSignal = false;
    qreal signalWidth = 0;       // IslandMetrics::signalWidth of the signal
    bool headHasNumber = false;  // the open header shows a large number
    qreal pageHeight = 300;      // the measured height of the current page
};

// The island's sizes and placement rules, in points.
struct IslandMetrics {
    static constexpr qreal openWidth = 440;    // the open panel
    static constexpr qreal windowWidth = 480;  // the window around it: 20 of margin on each side
    static constexpr qreal margin = 20;

    // The width of each side of the closed island at the notch: 42 without glance, else the
    // glance's width in 13-point semibold with equal-width digits, rounded up, plus 28, at
    // least 42.
    static qreal side(const std::optional<QString>& glance);
    static qreal sideFor(std::optional<qreal> measured);

    // The signal pill's width: 0 without a signal, else the signal's width in the section font,
    // rounded up, plus 40, at most 440.
    static qreal signalWidth(const std::optional<QString>& signal);
    static qreal signalWidthFor(std::optional<qreal> measured);

    // What the open island's size and its page's room count above the tabs: the notch row and 10
    // below it, or 14 under the status item.
    static qreal top(bool isNotch, qreal notchHeight);
    // Where the tabs begin: `top` at the notch; under the status item the empty top row has no
    // height and 20 below it, so the tabs sit 6 lower than `top` counts and the page ends 6 nearer
    // the island's bottom.
    static qreal tabsTop(bool isNotch, qreal notchHeight);
    // The header's height: 56, or 152 with a large number.
    static qreal headHeight(bool hasNumber) { return hasNumber ? 152 : 56; }
    // The height left for a page in the open panel.
    static qreal pageRoom(qreal maxHeight, bool isNotch, qreal notchHeight, bool headHasNumber);

    // Whether the island shows at all: at the notch, open, or with a signal.
    static bool isShown(bool isNotch, bool isOpen, bool hasSignal);
    static QSizeF size(const IslandState& state);
    // The closed island's own size in `state`'s place: not hovered and without a signal line.
    static QSizeF closedSize(const IslandState& state);
    static qreal cornerRadius(bool isOpen, bool isNotch);
    // The closed pill under the status item leans towards the icon, by at most 60.
    static qreal shift(bool isOpen, bool isNotch, qreal iconOffset);
    // Where the shown-or-hidden scale is anchored, as a fraction of the island's width.
    static qreal scaleAnchor(qreal iconOffset) { return iconOffset / openWidth + 0.5; }
};

// The island's outline: a rounded rectangle inset by `inset`, its top corners square when it
// hangs from the screen's top edge. Animating `radius` morphs the corners.
struct IslandShape {
    bool hangs = false;
    qreal radius = 0;
    qreal inset = 0;

    QPainterPath path(const QRectF& rect) const;
    IslandShape insetBy(qreal amount) const { return {hangs, radius, inset + amount}; }
};

// The two small black inverse corners that blend the island at the notch into the top of the
// screen.
struct Flares {
    static constexpr qreal side = 8;

    // One inverse corner in `rect`: the top edge, the right edge and a concave curve back.
    static QPainterPath flare(const QRectF& rect);
    // Both, just outside the top corners of an island `width` wide, in the island's coordinates.
    static QPainterPath path(qreal width);
};

// Everything the island covers in its own coordinates: its shape, and the flares at the notch.
QPainterPath islandOutline(const QSizeF& size, bool atNotch, qreal radius);

}  // namespace brindlecap
