/*
 * Lays out and paints the Usage tab's time bars in two steps. layoutBar turns a BarInput and a
 * BarScale into a BarGeometry of rectangles in the bar's own coordinates, and paintBar draws that
 * geometry with a BarStyle, so one geometry serves both painting and hit tests. Positions along
 * the axis come from axisFraction, which holds them to 0...1, and the hatched part is stroked from
 * hatchPath inside a clip.
 */
#include "pages/limit_bar.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "look/brand.h"
#include "look/fonts.h"
#include "look/shapes.h"

namespace brindlecap {

namespace {
constexpr qreal labelHeight = 20, labelPadding = 6, labelRadius = 6;
constexpr qreal handleWidth = 16, handleHeight = 48, handleHitWidth = 34;
// More stripes than any bar on a screen holds.
constexpr qreal stripeLimit = 100000;
}  // namespace

const QColor& toolColor(corvale::Tool tool) {
    return tool == corvale::Tool::claude ? Brand::orange() : Brand::lilac();
}

QPainterPath hatchPath(const QRectF& rect, qreal step) {
    QPainterPath path;
    // The negated test also rejects a NaN step. An invalid or infinite rectangle, or more stripes
    // than stripeLimit, gives an empty path, so no width or step can make the loop run unbounded.
    if (!(step > 0) || !rect.isValid() || !std::isfinite(rect.width()) ||
        (rect.width() + rect.height()) / step > stripeLimit)
        return path;
    // Each stripe climbs one height to the right. For example, a rect 100 wide and 34 high with
    // step 11.3 starts at x = -34 and makes 12 stripes.
    for (qreal x = rect.left() - rect.height(); rect.right() > x; x += step) {
        path.moveTo(x, rect.bottom());
        path.lineTo(x + rect.height(), rect.top());
    }
    return path;
}

double axisFraction(double seconds, double span) {
    // The negated test also sends a NaN span to 0.
    if (!(span > 0)) return 0;
    const double fraction = seconds / span;
    // A NaN ratio, such as infinity over infinity, counts as 0. Otherwise 1800 s of a 3600 s span
    // gives 0.5.
    if (std::isnan(fraction)) return 0;
    return std::clamp(fraction, 0.0, 1.0);
}

BarGeometry layoutBar(const BarInput& in, const BarScale& scale) {
    BarGeometry out;
    out.scale = scale;
    const qreal w = std::max<qreal>(in.width, 0);
    const qreal h = scale.height;
    const corvale::Limit& limit = in.forecast.limit;
    out.width = w;
    out.active = isActive(in.forecast);
    out.resetX = w * axisFraction(limit.resetsAt - in.now, in.span);
    // During the grow-in, grown scales the end from 0. Beyond 1 it overshoots past its clamped
    // place.
    out.endX = in.grown * w * axisFraction(in.end - in.now, in.span);
    for (double p : in.lines) out.lineXs.push_back(p * w);

    // Only a reset to the right of the end leaves a hatched stretch.
    const qreal hatched = std::max<qreal>(out.resetX - out.endX, 0);
    if (out.active && hatched > 0) out.hatch = QRectF(out.endX, 0, hatched, h);
    if (out.active) {
        out.solid = QRectF(0, 0, std::max<qreal>(out.endX, 0), h);
    } else {
        // The idle bar is centred and inset at both ends. For the row scale, height 34 and
        // idleHeight 24 put its top at 5, and its width loses 10.
        out.solid = QRectF(scale.idleInset, (h - scale.idleHeight) / 2,
                           std::max<qreal>(out.endX - 2 * scale.idleInset, 0), scale.idleHeight);
    }
    // Held to w - 1 so that a reset at the right edge still draws its 1-wide line inside the bar.
    out.resetLine = QRectF(std::min(w - 1, out.resetX), 0, 1, h);

    // The label needs at least 150 of hatching, no held trial and a measured text. For example,
    // 200 of hatching puts it max(8, 40) = 40 past the end. The 24 margin clears the handle, which
    // is centred on the end and at most 17 wide on each side.
    if (out.active && hatched >= 150 && !in.tried && in.withoutWidth > 0) {
        const qreal margin = in.runsOutEarly ? 24 : 8;
        out.label = QRectF(out.endX + std::max(margin, (hatched - 120) * 0.5),
                           (h - labelHeight) / 2, in.withoutWidth + 2 * labelPadding, labelHeight);
    }
    if (in.hover) out.hoverLine = QRectF(w * *in.hover, -4, 1, h + 8);
    if (in.runsOutEarly) {
        const qreal top = (h - handleHeight) / 2;
        // Centred on the end and vertically on the bar. For the row scale, (34 - 48) / 2 = -7,
        // which is the overhang the row leaves above the bar.
        out.handle = QRectF(out.endX - handleWidth / 2, top, handleWidth, handleHeight);
        out.handleHit = QRectF(out.endX - handleHitWidth / 2, top, handleHitWidth, handleHeight);
    }
    return out;
}

const QFont& barLabelFont() {
    static const QFont font = Font::system(13, Font::Weight::semibold);
    return font;
}

// The parts are drawn in this order, each over the last: track, ticks, hatch, label, solid part,
// reset line, hover line, handle. Contrast raises the track, tick and reset-line opacities.
void paintBar(QPainter& painter, const BarGeometry& g, const BarStyle& style) {
    const BarScale& scale = g.scale;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    painter.setBrush(withOpacity(Qt::white, style.contrast ? 0.24 : 0.12));
    painter.drawPath(roundedRect(QRectF(0, 0, g.width, scale.height), scale.radius));

    painter.setBrush(withOpacity(Qt::white, style.contrast ? 0.16 : 0.08));
    for (qreal x : g.lineXs) painter.drawRect(QRectF(x, 0, 1, scale.height));

    if (g.hatch) {
        painter.save();
        // The clip cuts the stripes at the hatched rectangle's rounded edges. save and restore
        // drop the clip and the stroking pen again.
        painter.setClipPath(roundedRect(*g.hatch, scale.radius));
        QPen pen(withOpacity(style.tool, 0.9), scale.hatchWidth, Qt::SolidLine, Qt::FlatCap,
                 Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(hatchPath(*g.hatch, scale.hatchStep));
        painter.restore();
    }
    if (g.label) {
        painter.setBrush(Qt::black);
        painter.drawPath(roundedRect(*g.label, labelRadius));
        painter.setPen(Qt::white);
        painter.setFont(barLabelFont());
        painter.drawText(*g.label, Qt::AlignCenter, style.without);
        // Later fills must have no outline.
        painter.setPen(Qt::NoPen);
    }

    painter.setBrush(style.tool);
    // A solid part of no width, as at the start of the grow-in, is not drawn.
    if (g.solid.width() > 0)
        painter.drawPath(roundedRect(g.solid, g.active ? scale.radius : scale.idleRadius));

    painter.setBrush(withOpacity(Qt::white, style.contrast ? 0.7 : 0.4));
    painter.drawRect(g.resetLine);
    if (g.hoverLine) {
        painter.setBrush(withOpacity(Qt::white, 0.7));
        painter.drawRect(*g.hoverLine);
    }

    if (g.handle) {
        painter.setBrush(Qt::black);
        painter.drawPath(roundedRect(*g.handle, 8));
        painter.setBrush(Qt::white);
        // The white core is the black handle inset by 3, with a smaller radius.
        painter.drawPath(roundedRect(g.handle->adjusted(3, 3, -3, -3), 5));
    }
    painter.restore();
}

}  // namespace brindlecap
