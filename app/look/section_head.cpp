/*
 * Lays out and paints a section head, and keeps a widget that holds one. layoutSectionHead turns
 * the width, whether the head is first, and the trailing view's size into the row, title and
 * trailing rectangles and the head's height; paintSectionHead draws the elided title into them.
 * SectionHead computes the layout afresh whenever it paints or places the trailing child. It sets
 * that child's geometry on resize, on setFirst and when the child asks for a new size, and
 * hovering the title shows the tip.
 */
#include "look/section_head.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "look/fonts.h"
#include "look/link_button.h"
#include "look/look.h"

namespace brindlecap {

namespace {
constexpr qreal kAbove = 24, kRow = 20, kBelow = 8, kSpacing = 8;
}

SectionHeadLayout layoutSectionHead(qreal width, bool isFirst, const QSizeF& trailing,
                                    qreal clickOutset) {
    SectionHeadLayout layout;
    // A trailing view drawn taller than the row reaches beyond it; a widget cannot draw outside
    // itself, so the first head moves down just enough to hold it. A larger click area only
    // (a link's) moves nothing: its part above the first head's top takes no clicks.
    const qreal drawn = std::max<qreal>(0, trailing.height() - 2 * clickOutset);
    // For example, a 40-high trailing view without an outset draws 40, reaching 10 past each side
    // of the row, so a first head's row starts at 10. A 29-high link with outset 6 draws only 17,
    // which fits.
    const qreal overflow = std::max<qreal>(0, (drawn - kRow) / 2);
    layout.row = QRectF(0, std::max(isFirst ? 0 : kAbove, overflow), width, kRow);
    const qreal centre = layout.row.center().y();
    // The trailing view is centred on the row, so a link's click area may start above the head.
    layout.trailing = QRectF(width - trailing.width(), centre - trailing.height() / 2,
                             trailing.width(), trailing.height());
    const qreal gap = trailing.width() > 0 ? kSpacing : 0;
    layout.title =
        QRectF(0, layout.row.top(), std::max<qreal>(0, layout.trailing.left() - gap), kRow);
    // For example, a first head with a 40-high view has its row from 10 to 30 and the view from 0
    // to 40, giving a height of max(38, 40) = 40.
    layout.height = std::max(layout.row.bottom() + kBelow, layout.trailing.bottom());
    return layout;
}

void paintSectionHead(QPainter& painter, const SectionHeadLayout& layout, const QString& title) {
    painter.save();
    painter.setFont(Font::section());
    painter.setPen(Qt::white);
    const QString shown =
        QFontMetricsF(Font::section()).elidedText(title, Qt::ElideRight, layout.title.width());
    painter.drawText(layout.title, Qt::AlignLeft | Qt::AlignVCenter, shown);
    painter.restore();
}

SectionHead::SectionHead(const QString& title, bool isFirst, const QString& tip, QWidget* trailing,
                         QWidget* parent)
    : QWidget(parent), title_(title), isFirst_(isFirst), tip_(tip), trailing_(trailing) {
    installPaintedAccessibility();
    if (trailing_) trailing_->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SectionHead::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    updateGeometry();
    update();
    notifyAccessible(this, QAccessible::NameChanged);
}

void SectionHead::setFirst(bool isFirst) {
    if (isFirst == isFirst_) return;
    isFirst_ = isFirst;
    updateGeometry();
    placeTrailing();
    update();
}

QSizeF SectionHead::trailingSize() const {
    return trailing_ ? QSizeF(trailing_->sizeHint()) : QSizeF(0, 0);
}

qreal SectionHead::trailingOutset() const {
    // Only a link's click area counts as outset.
    return qobject_cast<LinkButton*>(trailing_) ? LinkLayout::hitOutset : 0;
}

SectionHeadLayout SectionHead::currentLayout() const {
    return layoutSectionHead(width(), isFirst_, trailingSize(), trailingOutset());
}

QSize SectionHead::sizeHint() const {
    const QSizeF trailing = trailingSize();
    const qreal titleWidth = textWidth(title_, Font::section());
    // The preferred width fits the whole title beside the trailing view, and the height is what
    // the layout gives at that width.
    const qreal width = titleWidth + (trailing.width() > 0 ? kSpacing + trailing.width() : 0);
    return QSize(int(std::ceil(width)),
                 int(layoutSectionHead(width, isFirst_, trailing, trailingOutset()).height));
}

AccessibleNode SectionHead::accessibleNode() const {
    return AccessibleNode::heading(title_, tip_);
}

bool SectionHead::event(QEvent* event) {
    // The trailing view asked for a new size (a link whose title changed): place it again.
    if (event->type() == QEvent::LayoutRequest) {
        placeTrailing();
        updateGeometry();
        update();
    }
    const QRect title = currentLayout().title.toAlignedRect();
    if (answerTip(*this, event, [&](QPoint at) {
            return title.contains(at) ? RegionTip{tip_, title} : RegionTip{};
        }))
        return true;
    return QWidget::event(event);
}

void SectionHead::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSectionHead(painter, currentLayout(), title_);
}

void SectionHead::resizeEvent(QResizeEvent*) {
    // The trailing view sits at the right edge, so a new width moves it.
    placeTrailing();
}

void SectionHead::placeTrailing() {
    if (trailing_) trailing_->setGeometry(currentLayout().trailing.toAlignedRect());
}

}  // namespace brindlecap
