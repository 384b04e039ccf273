/*
 * Lays out, paints and wraps in a button the closed island. layoutClosed turns the island's size
 * and a ClosedLook into rectangles, and paintClosed draws the mark, glance and signal into them.
 * ClosedIsland keeps the look set by setLook, computes the layout afresh on every paint, and
 * passes clicks, right clicks and hovers to its callbacks.
 */
#include "shell/closed_island.h"

#include <QFontMetricsF>
#include <QPainter>

#include "look/brand.h"
#include "look/fonts.h"
#include "shell/right_click.h"

namespace brindlecap {

namespace {
constexpr qreal kPadding = 14, kMark = 16, kSignalScale = 0.8;
}

QFont glanceFont() {
    return Font::system(13, Font::Weight::semibold);
}

ClosedLayout layoutClosed(const QSizeF& size, const ClosedLook& look) {
    ClosedLayout layout;
    qreal y = 0;
    if (look.isNotch) {
        const qreal row = look.notchHeight;
        // The mark is centred in the notch row: with the default height 32 its top is (32 - 16) /
        // 2 = 8.
        layout.mark = QRectF(kPadding, (row - kMark) / 2, kMark, kMark);
        const qreal left = layout.mark.right() + 8;
        // The glance takes what is left after the mark, its gap of 8 and the right padding. Its
        // left edge is 14 + 16 + 8 = 38, so an island 100 wide gives it 100 - 14 - 38 = 48, and
        // never less than 0.
        layout.glance = QRectF(left, 0, std::max<qreal>(0, size.width() - kPadding - left), row);
        // The signal row starts under the notch row, or at the top when there is no notch.
        y = row;
    }
    if (look.signal) {
        layout.signalRow = QRectF(0, y, size.width(), look.isNotch ? 42 : 44);
        layout.signalText = layout.signalRow.adjusted(kPadding, 0, -kPadding, 0);
    }
    return layout;
}

void paintClosed(QPainter& painter, const ClosedLayout& layout, const ClosedLook& look) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a notch the mark stays a default empty rectangle and is not drawn.
    if (!layout.mark.isEmpty()) Brand::paintMark(painter, layout.mark);
    painter.setPen(Qt::white);
    if (look.glance && !layout.glance.isEmpty()) {
        painter.setFont(glanceFont());
        painter.drawText(layout.glance, Qt::AlignRight | Qt::AlignVCenter,
                         QFontMetricsF(glanceFont())
                             .elidedText(*look.glance, Qt::ElideRight, layout.glance.width()));
    }
    if (look.signal && !layout.signalText.isEmpty()) {
        // Shrinks to 0.8 of its size before it is cut.
        const FittedText text =
            fitText(*look.signal, Font::section(), layout.signalText.width(), kSignalScale);
        painter.setFont(text.font);
        painter.drawText(layout.signalText, Qt::AlignCenter, text.text);
    }
    painter.restore();
}

ClosedIsland::ClosedIsland(QWidget* parent) : PaintedButton(QString(), parent) {
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (toggle) toggle();
    });
    new RightClick(this, [this] {
        if (menu) menu();
    });
}

void ClosedIsland::setLook(const ClosedLook& look, const QString& glanceTip) {
    // Compared before look_ and glanceTip_ are overwritten, so only a change of signal or tip is
    // announced to assistive tools.
    const bool spoken = look.signal != look_.signal || glanceTip != glanceTip_;
    look_ = look;
    glanceTip_ = glanceTip;
    // While a signal shows there is no tooltip, and the signal alone is read as the name.
    setToolTip(look.signal ? QString() : glanceTip);
    update();
    if (spoken) {
        // The glance is the description too: a button carries no value text on the desktop's
        // accessibility bus.
        notifyAccessible(this, QAccessible::NameChanged);
        notifyAccessible(this, QAccessible::DescriptionChanged);
    }
}

AccessibleNode ClosedIsland::accessibleNode() const {
    AccessibleNode node =
        AccessibleNode::button(look_.signal ? *look_.signal : QStringLiteral("Open Brindlecap"));
    node.value = look_.signal ? QString() : glanceTip_;
    node.tip = toolTip();
    return node;
}

void ClosedIsland::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Because the layout is worked out again on each paint, a resize needs no extra step.
    paintClosed(painter, layoutClosed(size(), look_), look_);
}

void ClosedIsland::hoverChanged(bool over) {
    if (onHover) onHover(over);
}

}  // namespace brindlecap
