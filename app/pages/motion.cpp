/*
 * Wraps a spring animation as a single number with a target. `target_` stands in as the value
 * whenever the animation has no valid current value. Animation changes and jumps both emit
 * `changed`.
 */
#include "pages/motion.h"

#include "look/spring_animation.h"

namespace brindlecap {

Motion::Motion(double value, QObject* parent)
    : QObject(parent), animation_(new SpringAnimation(Spring{}, this)), target_(value) {
    animation_->jumpTo(value);
    connect(animation_, &QVariantAnimation::valueChanged, this, &Motion::changed);
}

Motion::~Motion() = default;

// When the animation has no valid current value, this falls back to the target.
double Motion::value() const {
    const QVariant current = animation_->currentValue();
    return current.isValid() ? current.toDouble() : target_;
}

// A running animation that already sits at its target counts as not moving.
bool Motion::isMoving() const {
    return animation_->state() == QAbstractAnimation::Running && value() != target_;
}

void Motion::animateTo(double target, double response, double damping) {
    target_ = target;
    animation_->setSpring(Spring{response, damping});
    animation_->animateTo(target);
}

// Emits `changed` directly, so listeners also hear of a jump.
void Motion::jumpTo(double value) {
    target_ = value;
    animation_->jumpTo(value);
    Q_EMIT changed();
}

}  // namespace brindlecap
