/*
 * Styles and paints the footer button and drives its widget. A press or release sends the spring
 * toward style().scale(); each spring value lands in scale_ and repaints, and paintEvent ignores
 * it while still. Availability is kept apart from Qt's enabled state. An unavailable button that
 * has the keyboard stays enabled, while hitButton, keyPressEvent, doAccessibleAction and
 * accessibleNode make it act and read as disabled.
 */
#include "look/main_button.h"

#include <QKeyEvent>
#include <QPainter>
#include <cmath>

#include "look/brand.h"
#include "look/fonts.h"
#include "look/look.h"
#include "look/shapes.h"

namespace brindlecap {

namespace {
constexpr qreal kRadius = 12;
}

QColor MainButtonStyle::fill() const {
    if (isFilled()) return Brand::orange();
    return withOpacity(Qt::white, isEnabled ? 0.18 : 0.07);
}

QColor MainButtonStyle::textColor() const {
    if (isFilled()) return Brand::ink();
    return withOpacity(Qt::white, isEnabled ? 1.0 : 0.4);
}

qreal MainButtonStyle::scale() const {
    return isPressed && !still ? 0.97 : 1.0;
}

void paintMainButton(QPainter& painter, const QRectF& rect, const MainButtonStyle& style,
                     const QString& title, qreal scale) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    scaleAbout(painter, rect, scale);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.fill());
    painter.drawPath(roundedRect(rect, kRadius));
    painter.setFont(Font::section());
    painter.setPen(style.textColor());
    painter.drawText(rect, Qt::AlignCenter, title);
    painter.restore();
}

MainButton::MainButton(const QString& title, bool isPrimary, QWidget* parent)
    : PaintedButton(title, parent), isPrimary_(isPrimary) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Starts the spring at full size, the resting scale.
    pressing_.jumpTo(1.0);
    connect(&pressing_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        scale_ = value.toDouble();
        update();
    });
    // Reads isDown through style() when the signal fires, so a press aims at 0.97 and a release
    // aims back at 1.
    const auto follow = [this] { pressing_.animateTo(style().scale()); };
    connect(this, &QAbstractButton::pressed, this, follow);
    connect(this, &QAbstractButton::released, this, follow);
    repaintOnLookChange(*this);
}

MainButtonStyle MainButton::style() const {
    return {isPrimary_, isEnabled() && available_, isDown(), still()};
}

void MainButton::setAvailable(bool available) {
    // Nothing to do when the flag is unchanged and the enabled state already matches it. For
    // example, an unavailable, focused button that is still enabled returns here.
    if (available == available_ && isEnabled() == (available || hasFocus())) return;
    // This is the state a reader saw before; after setEnabled the new state equals `available`, so
    // only a flip between them is announced.
    const bool wasEnabled = isEnabled() && available_;
    available_ = available;
    setEnabled(available || hasFocus());
    if (wasEnabled != available) {
        QAccessible::State changed;
        changed.disabled = true;
        notifyAccessibleState(this, changed);
    }
    update();
}

AccessibleNode MainButton::accessibleNode() const {
    AccessibleNode node = PaintedButton::accessibleNode();
    node.enabled = node.enabled && available_;
    return node;
}

void MainButton::doAccessibleAction(int index, const QString& action) {
    if (available_) PaintedButton::doAccessibleAction(index, action);
}

void MainButton::focusOutEvent(QFocusEvent* event) {
    PaintedButton::focusOutEvent(event);
    // Losing the keyboard while unavailable ends the deferral.
    if (!available_) setEnabled(false);
}

void MainButton::keyPressEvent(QKeyEvent* event) {
    if (available_) {
        PaintedButton::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    // Space, Return and Enter would press it, so they are swallowed; other keys, such as Tab,
    // still pass to the base.
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)
        event->accept();  // nothing to press
    else
        PaintedButton::keyPressEvent(event);
}

bool MainButton::hitButton(const QPoint& pos) const {
    return available_ && PaintedButton::hitButton(pos);
}

void MainButton::setPrimary(bool isPrimary) {
    if (isPrimary == isPrimary_) return;
    isPrimary_ = isPrimary;
    update();
}

QSize MainButton::sizeHint() const {
    // The 40 is the room around the title. For example, a 91.2-wide title gives 132.
    return QSize(int(std::ceil(textWidth(text(), Font::section()) + 40)), MainButtonStyle::height);
}

FocusOutline MainButton::focusOutline() const {
    return {QRectF(rect()), kRadius};
}

void MainButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintMainButton(painter, rect(), style(), text(), still() ? 1.0 : scale_);
}

}  // namespace brindlecap
