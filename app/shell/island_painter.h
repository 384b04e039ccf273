#pragma once

#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace brindlecap {

// The island as drawn at one moment: where it is in its window and how it looks.
struct IslandFrame {
    QRectF rect;          // the island's own rectangle, shifted and sized
    bool isNotch = true;  // hangs from the top edge: square top corners and the two flares
    qreal radius = 12;
    bool hasShadow = false;   // open, or under the status item
    qreal shown = 1;          // 0: hidden (faded out and scaled to 0.9), 1: shown
    qreal scaleAnchor = 0.5;  // where the hidden island's scale is anchored, across its width
    bool still = false;       // reduced motion: no scale

    // The island's shape, the flares included at the notch, in window coordinates.
    QPainterPath outline() const;
    // Room the shadow takes around the island's rectangle.
    static constexpr qreal shadowRadius = 9, shadowOffset = 4;
};

// Paints the island: a soft shadow when it has one, the flares at the notch, the black shape,
// and under the status item a 1-point outline in white at 0.14.
void paintIsland(QPainter& painter, const IslandFrame& frame);

}  // namespace brindlecap
