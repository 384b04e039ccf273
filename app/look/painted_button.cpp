/*
 * Sets up the shared base of the painted buttons and handles pointer hover and the Return keys for
 * all of them.
 */
#include "look/painted_button.h"

#include <QKeyEvent>

namespace brindlecap {

PaintedButton::PaintedButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    installPaintedAccessibility();
    installFocusMark();
    setText(text);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
}

AccessibleNode PaintedButton::accessibleNode() const {
    AccessibleNode node = AccessibleNode::button(text());
    node.enabled = isEnabled();
    return node;
}

void PaintedButton::doAccessibleAction(int, const QString&) {
    if (isEnabled()) click();
}

FocusOutline PaintedButton::focusOutline() const {
    return {QRectF(rect()), 9};
}

void PaintedButton::enterEvent(QEnterEvent* event) {
    isOver_ = true;
    hoverChanged(true);
    update();
    QAbstractButton::enterEvent(event);
}

void PaintedButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only Return or Enter click here, with no modifier but the keypad's and not auto-repeated.
    // Everything else, Space included, goes to QAbstractButton.
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier) || event->isAutoRepeat()) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    // The key is accepted even while disabled, so it does not travel on to the parent.
    if (isEnabled()) click();
    event->accept();
}

void PaintedButton::leaveEvent(QEvent* event) {
    isOver_ = false;
    hoverChanged(false);
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace brindlecap
