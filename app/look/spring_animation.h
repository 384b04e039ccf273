#pragma once

#include <QVariantAnimation>
#include <array>

#include "look/spring.h"

namespace brindlecap {

// Drives a value (double, QPointF, QSizeF, QRectF or QColor) along a spring. A new target while
// moving starts from the current value with the current velocity, so the motion never jumps.
// Under reduced motion every change is immediate. The animation lasts until the motion settles
// within 0.1 % of its distance, and ends exactly on the target.
class SpringAnimation : public QVariantAnimation {
    Q_OBJECT

public:
    explicit SpringAnimation(const DampedSpring& spring = {}, QObject* parent = nullptr);

    const DampedSpring& spring() const { return spring_; }
    void setSpring(const DampedSpring& spring) { spring_ = spring; }

    // Moves to `target`. Jumps when there is no value yet or the desktop asks for reduced motion.
    void animateTo(const QVariant& target);
    // Sets the value at once, ending any motion.
    void jumpTo(const QVariant& value);
    // Moves to `target` on the spring of the change that asks for it, or at once when the change
    // has none.
    void moveWith(const QVariant& target, Animation animation);

    QVariant target() const;
    // The velocity of each component (per second), in the order of the value's components.
    std::array<double, 4> velocity() const;

protected:
    QVariant interpolated(const QVariant& from, const QVariant& to, qreal progress) const override;

private:
    struct Vector {
        std::array<double, 4> at{};
        int count = 0;
    };
    static Vector toVector(const QVariant& value);
    QVariant fromVector(const Vector& vector) const;
    Vector sample(double seconds) const;
    Vector velocityAt(double seconds) const;
    double elapsed() const;
    void configure(const Vector& from, const QVariant& target, int milliseconds);

    DampedSpring spring_;
    QMetaType type_;
    Vector target_, x0_, v0_;
    Vector pinned_;  // what the value reads while the animation is being set up
    bool configuring_ = false;
};

}  // namespace brindlecap
