/*
 * Animates one number with an OutQuad curve, keeping its own current value and emitting changed on
 * each step. fadeTo restarts from wherever the value stands.
 */
#include "look/fade.h"

#include "look/look.h"

namespace brindlecap {

Fade::Fade(int milliseconds, qreal value, QObject* parent)
    : QVariantAnimation(parent), value_(value) {
    setDuration(milliseconds);
    setEasingCurve(QEasingCurve::OutQuad);
    connect(this, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (state() != Running) return;  // values set while configuring
        value_ = v.toDouble();
        Q_EMIT changed(value_);
    });
}

void Fade::fadeTo(qreal target) {
    stop();
    // When still() holds, the target is applied at once with a single change and no animation.
    if (still()) {
        value_ = target;
        Q_EMIT changed(value_);
        return;
    }
    // Starting from value_ means an interrupted fade carries on from its current point instead of
    // jumping.
    setStartValue(value_);
    setEndValue(target);
    start();
}

}  // namespace brindlecap
