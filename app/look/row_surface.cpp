/*
 * Colours and paints a selectable row's rounded background and its optional share bar, and keeps a
 * widget that animates them. rowFill gives the fill for each combination of ticked and hovered,
 * and paintRowSurface blends those four by the fractions `on` and `over`. RowSurface feeds it a
 * spring for ticking and a fade for hover, and each repaints as it moves.
 */
#include "look/row_surface.h"

#include <QPainter>
#include <algorithm>

#include "look/brand.h"
#include "look/look.h"
#include "look/shapes.h"

namespace brindlecap {

namespace {
constexpr qreal kRadius = 9, kMinimumShare = 18;
}

QColor rowFill(const RowSurfaceStyle& s) {
    const bool hasShare = s.share.has_value();
    if (s.isOn) {
        if (hasShare) return withOpacity(Brand::lilac(), s.isOver ? 0.24 : 0.18);
        return withOpacity(Brand::lilac(), s.isOver ? 0.4 : 0.32);
    }
    // With increased contrast, an unticked row's fill no longer changes with hover.
    if (s.contrast) return withOpacity(Qt::white, hasShare ? 0.18 : 0.24);
    if (hasShare) return withOpacity(Qt::white, s.isOver ? 0.1 : 0.05);
    return withOpacity(Qt::white, s.isOver ? 0.15 : 0.1);
}

QColor rowShareFill(bool isOn) {
    return isOn ? withOpacity(Brand::lilac(), 0.16) : withOpacity(Qt::white, 0.08);
}

qreal rowShareWidth(qreal width, double share) {
    // For example, in a 300-wide row a share of 0.5 gives 150, 0.02 gives 6 raised to 18, and 1.5
    // gives 450 cut to 300.
    return std::min(width, std::max(width * share, kMinimumShare));
}

void paintRowSurface(QPainter& painter, const QRectF& rect, const RowSurfaceStyle& style, qreal on,
                     qreal over) {
    const auto fill = [&style](bool isOn, bool isOver) {
        RowSurfaceStyle corner = style;
        corner.isOn = isOn;
        corner.isOver = isOver;
        return rowFill(corner);
    };
    // Mixes along `on` for the resting and the hovered fills, then between those two by `over`.
    // For example, on 0.5 with over 0 is halfway between the unticked and ticked resting fills.
    const QColor resting = mixColor(fill(false, false), fill(true, false), on);
    const QColor hovered = mixColor(fill(false, true), fill(true, true), on);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mixColor(resting, hovered, over));
    painter.drawPath(roundedRect(rect, kRadius));
    if (style.share) {
        const QRectF bar(rect.left(), rect.top(), rowShareWidth(rect.width(), *style.share),
                         rect.height());
        painter.setBrush(mixColor(rowShareFill(false), rowShareFill(true), on));
        painter.drawPath(roundedRect(bar, kRadius));
    }
    painter.restore();
    if (style.contrast) drawInnerBorder(painter, rect, kRadius, 1, withOpacity(Qt::white, 0.5));
}

RowSurface::RowSurface(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    // Matches the unticked start of isOn_.
    onMotion_.jumpTo(0.0);
    connect(&onMotion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        on_ = value.toDouble();
        update();
    });
    connect(&over_, &Fade::changed, this, [this] { update(); });
    repaintOnLookChange(*this);
}

RowSurfaceStyle RowSurface::style() const {
    return {isOn_, isOver_, share_, contrast()};
}

void RowSurface::setOn(bool on, bool animated) {
    // An unchanged value leaves a running spring alone.
    if (on == isOn_) return;
    isOn_ = on;
    if (animated)
        onMotion_.animateTo(on ? 1.0 : 0.0);
    else
        onMotion_.jumpTo(on ? 1.0 : 0.0);
}

void RowSurface::setOver(bool over) {
    if (over == isOver_) return;
    isOver_ = over;
    // Fade::changed repaints, so the fade alone carries the hover change.
    over_.fadeTo(over ? 1 : 0);
}

void RowSurface::setShare(std::optional<double> share) {
    if (share == share_) return;
    share_ = share;
    update();
}

void RowSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintRowSurface(painter, rect(), style(), on_, over_.value());
}

void RowSurface::enterEvent(QEnterEvent* event) {
    setOver(true);
    QWidget::enterEvent(event);
}

void RowSurface::leaveEvent(QEvent* event) {
    setOver(false);
    QWidget::leaveEvent(event);
}

}  // namespace brindlecap
