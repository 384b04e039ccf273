/*
 * Builds a list line's check-box button and the row surface that carries it. A child TickBox holds
 * the mark; the button keeps the sentence and group it reads out, and each setter returns early on
 * an unchanged value and otherwise tells assistive technologies what changed. LineSurface takes
 * the button as a child and forwards its click and focus as its own signals, adding one for
 * pointer entry.
 */
#include "pages/line_button.h"

#include <QFontMetricsF>
#include <QPainter>

#include "look/fonts.h"

namespace brindlecap {

QString markValue(TickBox::Mark mark) {
    switch (mark) {
        case TickBox::Mark::off:
            return QStringLiteral("not selected");
        case TickBox::Mark::some:
            return QStringLiteral("partly selected");
        case TickBox::Mark::on:
            return QStringLiteral("selected");
    }
    // Reached only by a value outside the three marks, which reads as empty.
    return {};
}

void paintTitleAndSize(QPainter& painter, const QRectF& titleBox, const QString& title,
                       const QRectF& sizeBox, const QString& size) {
    // Saving and restoring keeps the font and pen set here from leaking into the caller's painter.
    painter.save();
    painter.setFont(Font::text());
    painter.setPen(Qt::white);
    // Middle elision keeps both the start and the end of a long title; the size is drawn whole.
    const QString shown =
        QFontMetricsF(Font::text()).elidedText(title, Qt::ElideMiddle, titleBox.width());
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, shown);
    painter.drawText(sizeBox, Qt::AlignRight | Qt::AlignVCenter, size);
    painter.restore();
}

namespace {

AccessibleNode::Check checkOf(TickBox::Mark mark) {
    switch (mark) {
        case TickBox::Mark::off:
            return AccessibleNode::Check::off;
        case TickBox::Mark::some:
            return AccessibleNode::Check::partly;
        case TickBox::Mark::on:
            return AccessibleNode::Check::on;
    }
    return AccessibleNode::Check::off;
}

}  // namespace

LineButton::LineButton(QWidget* parent) : PaintedButton({}, parent), tick_(new TickBox) {
    // Parenting to the button makes the button own and delete the tick.
    tick_->setParent(this);
}

void LineButton::setMark(TickBox::Mark mark, bool animated) {
    if (mark == tick_->mark()) return;
    // Both the checked and the mixed flags are reported, since moving to or from the partial mark
    // changes either one.
    QAccessible::State changed;
    changed.checked = true;
    changed.checkStateMixed = true;
    tick_->setMark(mark, animated);
    update();
    notifyAccessibleState(this, changed);
}

void LineButton::setSpoken(const QString& sentence) {
    if (sentence == spoken_) return;
    spoken_ = sentence;
    notifyAccessible(this, QAccessible::NameChanged);
}

void LineButton::setGroup(const QString& group) {
    if (group == group_) return;
    group_ = group;
    notifyAccessible(this, QAccessible::DescriptionChanged);
}

AccessibleNode LineButton::accessibleNode() const {
    AccessibleNode node = AccessibleNode::checkBox(spoken_, checkOf(mark()));
    node.value = markValue(mark());
    node.tip = group_;
    node.enabled = isEnabled();
    return node;
}

void LineButton::placeTick(const QRectF& box) {
    const qreal frame = TickBox::frame;
    const QPointF centre = box.center();
    tick_->setGeometry(
        QRectF(centre.x() - frame / 2, centre.y() - frame / 2, frame, frame).toAlignedRect());
}

FocusOutline LineButton::focusOutline() const {
    const QWidget* line = parentWidget();
    // Without a parent line the button falls back to its own outline.
    if (!line) return PaintedButton::focusOutline();
    // The parent's rectangle is moved by minus the button's position: a button at (12, 4) gets an
    // outline starting at (-12, -4).
    return {QRectF(line->rect()).translated(-QPointF(pos())), 9};
}

void LineButton::focusInEvent(QFocusEvent* event) {
    // The base handler runs first, so focus is fully taken before listeners hear of it.
    PaintedButton::focusInEvent(event);
    Q_EMIT focused();
}

LineSurface::LineSurface(LineButton* button, QWidget* parent)
    : RowSurface(parent), button_(button) {
    button_->setParent(this);
    // Signal-to-signal connections, so the page sees clicks and focus on the surface without
    // reaching for the button.
    connect(button_, &QAbstractButton::clicked, this, &LineSurface::clicked);
    connect(button_, &LineButton::focused, this, &LineSurface::focused);
}

void LineSurface::enterEvent(QEnterEvent* event) {
    RowSurface::enterEvent(event);
    Q_EMIT entered();
}

}  // namespace brindlecap
