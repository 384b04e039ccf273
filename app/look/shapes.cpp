#include "look/shapes.h"

#include <QPainter>
#include <QPen>
#include <algorithm>

namespace brindlecap {

namespace {

// How far along each edge a continuous corner reaches, per unit of radius.
constexpr qreal kReach = 1.28;
// Where its control points lie, as a fraction of the reach from the corner point.
constexpr qreal kControl = 0.28;
// The circular arc's cubic handle length, per unit of radius.
constexpr qreal kCircle = 0.5523;

// How far along each edge the corner reaches.
qreal cornerReach(qreal radius, qreal room) {
    if (radius <= 0) return 0;
    return radius * kReach <= room ? radius * kReach : std::min(radius, room);
}

// One corner from the point on the incoming edge to the point on the outgoing edge. `corner` is
// the rectangle's corner, `in` and `out` unit vectors from it along the two edges.
void addCorner(QPainterPath& path, QPointF corner, QPointF in, QPointF out, qreal radius,
               qreal room) {
    if (radius <= 0) {
        path.lineTo(corner);
        return;
    }
    const qreal reach = cornerReach(radius, room);
    if (radius * kReach <= room) {
        path.lineTo(corner + in * reach);
        path.cubicTo(corner + in * (reach * kControl), corner + out * (reach * kControl),
                     corner + out * reach);
        return;
    }
    path.lineTo(corner + in * reach);
    path.cubicTo(corner + in * (reach * (1 - kCircle)), corner + out * (reach * (1 - kCircle)),
                 corner + out * reach);
}

}  // namespace

QPainterPath roundedRect(const QRectF& rect, const Corners& corners) {
    QPainterPath path;
    if (rect.isEmpty()) return path;
    const qreal room = std::min(rect.width(), rect.height()) / 2;
    const QPointF right(1, 0), left(-1, 0), down(0, 1), up(0, -1);
    path.moveTo(rect.left() + cornerReach(corners.topLeft, room), rect.top());
    addCorner(path, rect.topRight(), left, down, corners.topRight, room);
    addCorner(path, rect.bottomRight(), up, left, corners.bottomRight, room);
    addCorner(path, rect.bottomLeft(), right, up, corners.bottomLeft, room);
    addCorner(path, rect.topLeft(), down, right, corners.topLeft, room);
    path.closeSubpath();
    return path;
}

QRectF equalPart(const QRectF& row, int count, qreal position) {
    if (count <= 0) return {};
    const qreal width = row.width() / count;
    return QRectF(row.left() + position * width, row.top(), width, row.height());
}

int equalPartAt(const QRectF& row, int count, const QPointF& point) {
    if (count <= 0 || !row.contains(point)) return -1;
    return std::clamp(int((point.x() - row.left()) / (row.width() / count)), 0, count - 1);
}

void drawInnerBorder(QPainter& painter, const QRectF& rect, qreal radius, qreal width,
                     const QColor& color) {
    const qreal half = width / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, width));
    painter.drawPath(
        roundedRect(rect.adjusted(half, half, -half, -half), std::max<qreal>(0, radius - half)));
    painter.restore();
}

void scaleAbout(QPainter& painter, const QRectF& rect, qreal scale) {
    painter.translate(rect.center());
    painter.scale(scale, scale);
    painter.translate(-rect.center());
}

}  // namespace brindlecap
