#pragma once

#include <QPainterPath>
#include <QRectF>

class QColor;
class QPainter;

namespace brindlecap {

// Corner radii of a rounded rectangle, clockwise from the top left.
struct Corners {
    qreal topLeft = 0;
    qreal topRight = 0;
    qreal bottomRight = 0;
    qreal bottomLeft = 0;

    static Corners all(qreal radius) { return {radius, radius, radius, radius}; }
};

// A rounded rectangle with continuous corners: each corner's curve starts further along the edge
// than a circular arc would and eases into it. A radius too large for the rectangle falls back to
// a circular arc of half the shorter side (a capsule).
QPainterPath roundedRect(const QRectF& rect, const Corners& corners);
inline QPainterPath roundedRect(const QRectF& rect, qreal radius) {
    return roundedRect(rect, Corners::all(radius));
}

// Strokes a border `width` wide just inside a rounded rectangle's edge.
void drawInnerBorder(QPainter& painter, const QRectF& rect, qreal radius, qreal width,
                     const QColor& color);

// Equal parts side by side across a row (segments, tab pills): the part at a position (fractional
// while a selection slides between parts), and the part under a point (-1 outside the row).
QRectF equalPart(const QRectF& row, int count, qreal position);
int equalPartAt(const QRectF& row, int count, const QPointF& point);

// Scales what the painter draws next about the rectangle's centre.
void scaleAbout(QPainter& painter, const QRectF& rect, qreal scale);

}  // namespace brindlecap
