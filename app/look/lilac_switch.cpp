/*
 * Paints and drives a toggle switch: a capsule track and a round knob whose place and colours all
 * follow one position from 0 (off) to 1 (on). LilacSwitch keeps that position in position_, fed by
 * the sliding_ animation's values. nextCheckState marks the toggle as a click, so a click animates
 * the knob while a value set from outside jumps there. The switch describes itself to assistive
 * technologies as a check box and gives the capsule as its focus outline.
 */
#include "look/lilac_switch.h"

#include <QPainter>
#include <algorithm>

#include "look/brand.h"
#include "look/shapes.h"

namespace brindlecap {

QRectF LilacSwitchStyle::knob(const QRectF& capsule, qreal position) {
    // The knob is a square of the capsule's height less both insets; travel is the width it can
    // move across.
    const qreal side = capsule.height() - 2 * inset;
    const qreal travel = capsule.width() - 2 * inset - side;
    return QRectF(capsule.left() + inset + travel * position, capsule.top() + inset, side, side);
}

QColor LilacSwitchStyle::trackColor(qreal position) {
    // The track blends from 35% white when off to lilac when on.
    return mixColor(withOpacity(Qt::white, 0.35), Brand::lilac(),
                    std::clamp<qreal>(position, 0, 1));
}

QColor LilacSwitchStyle::knobColor(qreal position) {
    // The knob blends from white when off to black when on.
    return mixColor(Qt::white, Qt::black, std::clamp<qreal>(position, 0, 1));
}

QRectF lilacSwitchCapsule(const QRectF& rect) {
    // The capsule has a fixed size, sits at the rect's left edge and is centred vertically in it.
    return QRectF(rect.left(), rect.center().y() - LilacSwitchStyle::height / 2,
                  LilacSwitchStyle::width, LilacSwitchStyle::height);
}

void paintLilacSwitch(QPainter& painter, const QRectF& rect, qreal position) {
    const QRectF capsule = lilacSwitchCapsule(rect);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(LilacSwitchStyle::trackColor(position));
    // A radius of half the height gives the capsule round ends.
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setBrush(LilacSwitchStyle::knobColor(position));
    painter.drawEllipse(LilacSwitchStyle::knob(capsule, position));
    painter.restore();
}

LilacSwitch::LilacSwitch(const QString& label, bool on, QWidget* parent)
    : PaintedButton(label, parent), position_(on ? 1 : 0) {
    setCheckable(true);
    setChecked(on);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Starts the animation at the initial state so the first click slides from the right place.
    sliding_.jumpTo(position_);
    connect(&sliding_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        position_ = value.toDouble();
        update();
    });
    // A click slides the knob; a value set from outside shows at once.
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        // clicking_ is true only while nextCheckState runs, during which a user click toggles the
        // button.
        if (clicking_)
            sliding_.animateTo(checked ? 1.0 : 0.0);
        else
            sliding_.jumpTo(checked ? 1.0 : 0.0);
        // Only the checked flag is reported as changed.
        QAccessible::State changed;
        changed.checked = true;
        notifyAccessibleState(this, changed);
    });
}

void LilacSwitch::nextCheckState() {
    clicking_ = true;
    PaintedButton::nextCheckState();
    clicking_ = false;
}

QSize LilacSwitch::sizeHint() const {
    return QSize(int(LilacSwitchStyle::width), int(LilacSwitchStyle::height));
}

AccessibleNode LilacSwitch::accessibleNode() const {
    AccessibleNode node = AccessibleNode::checkBox(
        text(), isChecked() ? AccessibleNode::Check::on : AccessibleNode::Check::off);
    node.enabled = isEnabled();
    return node;
}

FocusOutline LilacSwitch::focusOutline() const {
    // The radius of half the height matches the capsule's round ends, so the ring hugs it.
    return {lilacSwitchCapsule(QRectF(rect())), LilacSwitchStyle::height / 2};
}

void LilacSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintLilacSwitch(painter, rect(), position_);
}

}  // namespace brindlecap
