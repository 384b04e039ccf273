#pragma once

#include "model/observation.h"

namespace brindlecap {

// The motion of a damped spring given as its response (the period of the undamped motion, in
// seconds) and its damping fraction (1 is critically damped, below 1 overshoots): the model's
// `Spring` parameters, worked out in closed form, no time steps.
struct DampedSpring {
    double response = 0.5;
    double dampingFraction = 0.825;

    constexpr DampedSpring() = default;
    constexpr DampedSpring(double response, double dampingFraction)
        : response(response), dampingFraction(dampingFraction) {}
    constexpr DampedSpring(const Spring& spring)  // implicit: the model's parameters convert
        : response(spring.response), dampingFraction(spring.damping) {}

    double angularFrequency() const;

    // The displacement from the target and its rate of change, t seconds after starting at
    // displacement x0 with velocity v0.
    double displacement(double t, double x0, double v0) const;
    double velocity(double t, double x0, double v0) const;

    // Seconds until the motion from (x0, v0) stays within `tolerance` of the target.
    double settleTime(double x0, double v0, double tolerance) const;
    // Seconds until a move from rest stays within 0.1 % of its distance.
    double settleTime() const { return settleTime(1, 0, 0.001); }

    // The fraction of the way covered at t for a move from rest (above 1 while it overshoots).
    double progress(double t) const { return 1 - displacement(t, 1, 0); }
};

}  // namespace brindlecap
