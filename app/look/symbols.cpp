/*
 * Turns a symbol name into a filled outline. Each symbol is drawn in a unit box running 0 to 1
 * both ways, either as polylines stroked into an outline with round ends and joins or as a built
 * shape. It is then scaled to a box 0.9 times the text size and centred on the origin. The stroke
 * width comes from the font weight, so heavier text gets heavier strokes. has() probes the same
 * lookup, and paint fills the path in one colour around a centre point with no pen.
 */
#include "look/symbols.h"

#include <QColor>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <cmath>
#include <numbers>

namespace brindlecap::Symbols {

namespace {

// Stroke width per pixel of text size, by weight.
qreal strokeFor(Font::Weight weight) {
    switch (weight) {
        case Font::Weight::regular:
            return 0.09;
        case Font::Weight::medium:
            return 0.10;
        case Font::Weight::semibold:
            return 0.12;
        case Font::Weight::bold:
            return 0.13;
        case Font::Weight::heavy:
            return 0.15;
        case Font::Weight::black:
            return 0.17;
    }
    // Reached only by a value outside the listed weights, which gets the regular width.
    return 0.09;
}

// A polyline in a unit box (0...1 both ways) stroked with round ends.
QPainterPath stroked(std::initializer_list<std::initializer_list<QPointF>> lines, qreal width) {
    QPainterPath line;
    // Each inner list starts its own subpath, so "plus" is two separate strokes.
    for (const auto& points : lines) {
        auto it = points.begin();
        line.moveTo(*it);
        for (++it; it != points.end(); ++it) line.lineTo(*it);
    }
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath outline = stroker.createStroke(line);
    // Winding fill counts overlapping parts of the stroke as filled, such as where the bars of
    // "plus" cross, and simplified() merges them into one outline without inner edges.
    outline.setFillRule(Qt::WindingFill);
    return outline.simplified();
}

QPainterPath gear() {
    constexpr int teeth = 8;
    constexpr qreal outer = 0.5, inner = 0.4, hole = 0.16;
    QPolygonF outline;
    // The loop makes 32 points spaced pi/16 apart, offset by half a step. For i = 0 the angle is
    // pi/32 at radius 0.5, and for i = 2 it is 5 pi/32 at radius 0.4. Each tooth therefore spans
    // four steps (45 degrees), and eight teeth close the circle.
    for (int i = 0; i < teeth * 4; ++i) {
        // Each tooth: two points on the outer circle, then two on the inner one.
        const qreal angle = (i + 0.5) * std::numbers::pi / (teeth * 2);
        const qreal radius = (i % 4 < 2) ? outer : inner;
        outline << QPointF(0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle));
    }
    QPainterPath path;
    path.addPolygon(outline);
    path.closeSubpath();
    path.addEllipse(QPointF(0.5, 0.5), hole, hole);
    // The hole lies wholly inside the polygon, so odd-even fill leaves it empty.
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

QPainterPath warning() {
    // Stroking the triangle's edge with round joins rounds its corners, and uniting the stroke
    // with the filled body fills the inside. The exclamation mark is then cut out, so whatever
    // lies beneath shows through it.
    QPainterPath triangle = stroked({{{0.5, 0.12}, {0.92, 0.86}, {0.08, 0.86}, {0.5, 0.12}}}, 0.12);
    QPainterPath body;
    body.addPolygon(QPolygonF({QPointF(0.5, 0.12), QPointF(0.92, 0.86), QPointF(0.08, 0.86)}));
    QPainterPath mark = stroked({{{0.5, 0.38}, {0.5, 0.6}}}, 0.1);
    mark.addEllipse(QPointF(0.5, 0.73), 0.055, 0.055);
    return triangle.united(body).subtracted(mark);
}

QPainterPath unitPath(const QString& name, qreal width) {
    if (name == QLatin1String("minus")) return stroked({{{0.15, 0.5}, {0.85, 0.5}}}, width);
    if (name == QLatin1String("plus"))
        return stroked({{{0.15, 0.5}, {0.85, 0.5}}, {{0.5, 0.15}, {0.5, 0.85}}}, width);
    if (name == QLatin1String("checkmark"))
        return stroked({{{0.12, 0.55}, {0.4, 0.82}, {0.9, 0.2}}}, width);
    if (name == QLatin1String("chevron.right"))
        return stroked({{{0.35, 0.1}, {0.68, 0.5}, {0.35, 0.9}}}, width);
    // The gear and the warning sign are built at fixed sizes and take no stroke width, so the
    // weight does not change them.
    if (name == QLatin1String("gearshape")) return gear();
    if (name == QLatin1String("exclamationmark.triangle.fill")) return warning();
    // An empty path marks an unknown name; has() relies on this.
    return {};
}

}  // namespace

bool has(const QString& name) {
    // Any width serves here, since the path is built only to learn whether the name is known.
    return !unitPath(name, 0.1).isEmpty();
}

qreal extent(qreal size) {
    return size * 0.9;
}

QPainterPath path(const QString& name, qreal size, Font::Weight weight) {
    const qreal box = extent(size);
    // The stroke is given per pixel of text; in the unit box it is relative to the box.
    const QPainterPath unit = unitPath(name, strokeFor(weight) * size / box);
    QTransform transform;
    // Qt applies the scale before the translation, so unit point (0, 0) lands at (−box/2, −box/2)
    // and (0.5, 0.5) at the origin.
    transform.translate(-box / 2, -box / 2);
    transform.scale(box, box);
    return transform.map(unit);
}

void paint(QPainter& painter, const QString& name, const QPointF& center, qreal size,
           Font::Weight weight, const QColor& color) {
    // save and restore leave the caller's pen, brush and render hints as they were.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path(name, size, weight).translated(center));
    painter.restore();
}

}  // namespace brindlecap::Symbols
