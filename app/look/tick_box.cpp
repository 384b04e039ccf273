/*
 * Draws a three-state tick box and animates its size. The static paint draws a box of `side` times
 * a scale in the middle of any rectangle, so other code can draw the same box without a widget.
 * The widget keeps its mark and current scale. A spring animation moves that scale toward
 * scaleFor's value, and each step stores the new value and asks for a repaint.
 */
#include "look/tick_box.h"

#include <QPainter>
#include <cmath>

#include "look/brand.h"
#include "look/look.h"
#include "look/shapes.h"
#include "look/symbols.h"

namespace brindlecap {

namespace {
// Corner radius, border width and symbol size at scale 1; paint multiplies each by the scale.
constexpr qreal kRadius = 6, kBorder = 2, kSymbolSize = 11;
}

qreal TickBox::scaleFor(Mark mark, bool still) {
    // For example, a ticked box that is not still is 18 × 1.12 = 20.16 wide, which fits the
    // 22-pixel frame.
    return mark != Mark::off && !still ? 1.12 : 1.0;
}

QString TickBox::symbolFor(Mark mark) {
    switch (mark) {
        case Mark::off:
            return {};
        case Mark::some:
            return QStringLiteral("minus");
        case Mark::on:
            return QStringLiteral("checkmark");
    }
    return {};
}

void TickBox::paint(QPainter& painter, const QRectF& rect, Mark mark, qreal scale) {
    const QPointF centre = rect.center();
    const qreal s = side * scale;
    const QRectF box(centre.x() - s / 2, centre.y() - s / 2, s, s);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (mark == Mark::off) {
        // An empty box is only a border, white at 60 % opacity. A marked box is filled lilac, with
        // its symbol drawn on top in ink at black weight.
        drawInnerBorder(painter, box, kRadius * scale, kBorder * scale,
                        withOpacity(Qt::white, 0.6));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::lilac());
        painter.drawPath(roundedRect(box, kRadius * scale));
        Symbols::paint(painter, symbolFor(mark), centre, kSymbolSize * scale, Font::Weight::black,
                       Brand::ink());
    }
    painter.restore();
}

TickBox::TickBox(Mark mark, QWidget* parent)
    : QWidget(parent), mark_(mark), scale_(scaleFor(mark, still())) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Mouse events pass through this widget to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Starts the spring at the initial scale, so the first change animates from there.
    scaling_.jumpTo(scale_);
    connect(&scaling_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        scale_ = value.toDouble();
        update();
    });
    repaintOnLookChange(*this);
}

void TickBox::setMark(Mark mark, bool animated) {
    // An unchanged mark neither restarts the animation nor repaints.
    if (mark == mark_) return;
    mark_ = mark;
    if (animated)
        scaling_.animateTo(scaleFor(mark, still()));
    else
        scaling_.jumpTo(scaleFor(mark, still()));
    // The symbol changes at once; only the scale follows the spring.
    update();
}

QSize TickBox::sizeHint() const {
    // Sized by the frame, not by `side`, so the enlarged box is not clipped.
    return QSize(frame, frame);
}

void TickBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Under reduced motion nothing is scaled, whatever the last animation left.
    paint(painter, rect(), mark_, still() ? 1.0 : scale_);
}

}  // namespace brindlecap
