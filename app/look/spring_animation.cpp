/*
 * Makes QVariantAnimation follow a DampedSpring. A value is turned into up to four doubles, and
 * each component moves on its own by the spring's displacement from target_, starting from the
 * offset x0_ and velocity v0_. interpolated ignores the base class's blend and samples the spring
 * at the elapsed time. animateTo starts a new move from where a running motion is, with its
 * velocity, and sets the duration from the slowest component's settle time; configure then
 * restarts the base animation, with configuring_ and pinned_ fixing the value it reads during
 * setup. type_, set by jumpTo, decides how vectors convert back.
 */
#include "look/spring_animation.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <algorithm>
#include <cmath>

#include "look/desktop_settings.h"

namespace brindlecap {

SpringAnimation::SpringAnimation(const DampedSpring& spring, QObject* parent)
    : QVariantAnimation(parent), spring_(spring) {}

// An unsupported type gives a count of 0, which animateTo turns into a jump.
SpringAnimation::Vector SpringAnimation::toVector(const QVariant& value) {
    switch (value.metaType().id()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
            // Int and Float travel as doubles; fromVector rounds an Int back.
            return {{value.toDouble()}, 1};
        case QMetaType::QPointF: {
            const QPointF p = value.toPointF();
            return {{p.x(), p.y()}, 2};
        }
        case QMetaType::QSizeF: {
            const QSizeF s = value.toSizeF();
            return {{s.width(), s.height()}, 2};
        }
        case QMetaType::QRectF: {
            const QRectF r = value.toRectF();
            return {{r.x(), r.y(), r.width(), r.height()}, 4};
        }
        case QMetaType::QColor: {
            const QColor c = value.value<QColor>().toRgb();
            // Converted to RGB first so the four components are always red, green, blue and alpha.
            return {{c.redF(), c.greenF(), c.blueF(), c.alphaF()}, 4};
        }
        default:
            return {};
    }
}

QVariant SpringAnimation::fromVector(const Vector& v) const {
    const auto& a = v.at;
    switch (type_.id()) {
        case QMetaType::Double:
            return a[0];
        case QMetaType::Float:
            return float(a[0]);
        case QMetaType::Int:
            return int(std::lround(a[0]));
        case QMetaType::QPointF:
            return QPointF(a[0], a[1]);
        case QMetaType::QSizeF:
            return QSizeF(a[0], a[1]);
        case QMetaType::QRectF:
            return QRectF(a[0], a[1], a[2], a[3]);
        case QMetaType::QColor: {
            // Overshoot can push a channel past 0 or 1, so each is clamped before building the
            // colour.
            const auto unit = [](double x) { return float(std::clamp(x, 0.0, 1.0)); };
            return QColor::fromRgbF(unit(a[0]), unit(a[1]), unit(a[2]), unit(a[3]));
        }
        default:
            return {};
    }
}

SpringAnimation::Vector SpringAnimation::sample(double seconds) const {
    // Target plus each component's displacement at that time.
    Vector v = target_;
    for (int i = 0; i < v.count; ++i)
        v.at[i] += spring_.displacement(seconds, x0_.at[i], v0_.at[i]);
    return v;
}

SpringAnimation::Vector SpringAnimation::velocityAt(double seconds) const {
    Vector v{{}, target_.count};
    for (int i = 0; i < v.count; ++i) v.at[i] = spring_.velocity(seconds, x0_.at[i], v0_.at[i]);
    return v;
}

double SpringAnimation::elapsed() const {
    // currentTime is in milliseconds.
    return currentTime() / 1000.0;
}

QVariant SpringAnimation::target() const {
    return fromVector(target_);
}

std::array<double, 4> SpringAnimation::velocity() const {
    // Outside a run there is no motion, so every component reads 0.
    if (state() != Running) return {};
    return velocityAt(elapsed()).at;
}

void SpringAnimation::jumpTo(const QVariant& value) {
    const Vector v = toVector(value);
    type_ = value.metaType();
    target_ = v;
    // Zero offsets and speeds make sample return the target itself.
    x0_ = v0_ = Vector{{}, v.count};
    // A zero duration makes the value settle on the target at once.
    configure(v, value, 0);
}

void SpringAnimation::moveWith(const QVariant& target, Animation animation) {
    if (!animation) {
        jumpTo(target);
        return;
    }
    // The new spring sets both the motion and its duration, and stays for later animateTo calls.
    setSpring(*animation);
    animateTo(target);
}

void SpringAnimation::animateTo(const QVariant& target) {
    const Vector goal = toVector(target);
    const QVariant now = currentValue();
    // Any of these makes the change immediate.
    if (DesktopSettings::shared().reduceMotion() || !now.isValid() ||
        now.metaType() != target.metaType() || goal.count == 0) {
        jumpTo(target);
        return;
    }
    const bool moving = state() == Running;
    // While running, the start comes from the spring itself rather than currentValue, so position
    // and velocity carry over without a jump.
    const Vector from = moving ? sample(elapsed()) : toVector(now);
    const Vector speed = moving ? velocityAt(elapsed()) : Vector{{}, goal.count};

    Vector x0{{}, goal.count};
    double scale = 0;
    for (int i = 0; i < goal.count; ++i) {
        x0.at[i] = from.at[i] - goal.at[i];
        // Speed divided by ω is in distance units, so one scale covers both. Example: an offset of
        // 10 at rest gives a scale of 10 and a tolerance of 0.01.
        scale = std::max({scale, std::abs(x0.at[i]),
                          std::abs(speed.at[i]) / std::max(1e-9, spring_.angularFrequency())});
    }
    // Already on the target and at rest: nothing to animate.
    if (scale == 0) {
        jumpTo(target);
        return;
    }
    double seconds = 0;
    for (int i = 0; i < goal.count; ++i)
        seconds = std::max(seconds, spring_.settleTime(x0.at[i], speed.at[i], 0.001 * scale));
    target_ = goal;
    x0_ = x0;
    v0_ = speed;
    // Capped at 60 s and rounded up; example: 0.4123 s becomes 413 ms.
    configure(from, target, int(std::ceil(std::min(seconds, 60.0) * 1000)));
}

void SpringAnimation::configure(const Vector& from, const QVariant& target, int milliseconds) {
    // Setting values and duration makes the base class read the value again: it reads `pinned_`.
    configuring_ = true;
    pinned_ = from;
    // Stopped first so the new duration and values apply to a fresh run.
    stop();
    setDuration(milliseconds);
    setStartValue(fromVector(from));
    setEndValue(target);
    configuring_ = false;
    // Started after the flag is cleared so each step samples the spring.
    start();
}

QVariant SpringAnimation::interpolated(const QVariant&, const QVariant& to, qreal progress) const {
    if (configuring_) return fromVector(pinned_);
    // The last step lands exactly on the target.
    if (progress >= 1) return to;
    // Progress times duration gives elapsed seconds; example: 0.4 of 500 ms samples at 0.2 s.
    return fromVector(sample(progress * duration() / 1000.0));
}

}  // namespace brindlecap
