/*
 * Paints one `IslandFrame`: the fade and top-anchored scale-in, an optional soft shadow, the notch
 * flares, the black body and, under the status item, a faint white edge. `IslandFrame::outline`
 * gives the same shape as `paintIsland`, flares included, moved into window coordinates.
 */
#include "shell/island_painter.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>

#include "look/brand.h"
#include "shell/island_geometry.h"

namespace brindlecap {

namespace {

// Black at 0.35 spread over the shadow's radius: rings of equal faint ink, so that the ink piles
// up towards the shape's edge.
void paintShadow(QPainter& painter, const QPainterPath& shape) {
    const int rings = int(IslandFrame::shadowRadius);
    // With 9 rings, the 9 strokes plus the final fill stack 10 layers near the edge. Choosing each
    // = 1 − 0.65^(1/10) makes those 10 layers compose to exactly 0.35 black. Farther out, fewer
    // wide strokes reach, so the ink thins.
    const qreal each = 1 - std::pow(1 - 0.35, 1.0 / (rings + 1));
    const QPainterPath moved = shape.translated(0, IslandFrame::shadowOffset);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    for (int ring = rings; ring >= 1; --ring) {
        painter.setPen(QPen(withOpacity(Qt::black, each), 2.0 * ring));
        painter.drawPath(moved);
    }
    painter.fillPath(moved, withOpacity(Qt::black, each));
    painter.restore();
}

}  // namespace

QPainterPath IslandFrame::outline() const {
    return islandOutline(rect.size(), isNotch, radius).translated(rect.topLeft());
}

void paintIsland(QPainter& painter, const IslandFrame& frame) {
    if (frame.shown <= 0 || frame.rect.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::clamp<qreal>(frame.shown, 0, 1));
    // A fade of 0.5 scales to 0.95 about a point on the top edge, at the `scaleAnchor` fraction of
    // the width. Reduced motion fades without scaling.
    if (!frame.still && frame.shown < 1) {
        const qreal scale = 0.9 + 0.1 * frame.shown;
        const QPointF anchor(frame.rect.left() + frame.rect.width() * frame.scaleAnchor,
                             frame.rect.top());
        painter.translate(anchor);
        painter.scale(scale, scale);
        painter.translate(-anchor);
    }
    const QPainterPath shape = IslandShape{frame.isNotch, frame.radius, 0}.path(frame.rect);
    if (frame.hasShadow) paintShadow(painter, shape);
    if (frame.isNotch)
        painter.fillPath(Flares::path(frame.rect.width()).translated(frame.rect.topLeft()),
                         Qt::black);
    painter.fillPath(shape, Qt::black);
    if (!frame.isNotch) {
        painter.setPen(QPen(withOpacity(Qt::white, 0.14), 1));
        painter.setBrush(Qt::NoBrush);
        // The 0.5 inset keeps the centred 1-point pen inside the island's rectangle.
        painter.drawPath(IslandShape{false, frame.radius, 0.5}.path(frame.rect));
    }
    painter.restore();
}

}  // namespace brindlecap
