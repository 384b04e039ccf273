/*
 * Solves the damped spring x'' + 2ζωx' + ω²x = 0 in closed form, so displacement and velocity can
 * be read at any time without stepping. Each method picks the underdamped, critically damped or
 * overdamped solution from the damping fraction, with a negative fraction treated as 0. A response
 * of zero or less gives an angular frequency of 0, and then every result is 0. settleTime bisects
 * on envelope, a curve that bounds the displacement's size, to find when the motion stays inside a
 * tolerance.
 */
#include "look/spring.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace brindlecap {

namespace {

// The spring's motion in one of its three regimes, as the two terms of its solution.
struct Motion {
    // Angular frequency of the undamped motion, in radians per second.
    double omega = 0;
    // Damping fraction, already clamped to at least 0.
    double zeta = 0;
};

// An upper bound of |displacement| at t, falling towards 0 (after its peak, for the critical case).
double envelope(const Motion& m, double t, double x0, double v0) {
    const double w = m.omega, z = m.zeta;
    if (z < 1) {
        const double wd = w * std::sqrt(1 - z * z);
        const double b = (v0 + z * w * x0) / wd;
        // x0·cos + b·sin has amplitude hypot(x0, b), so the decaying factor times it bounds the
        // motion.
        return std::exp(-z * w * t) * std::hypot(x0, b);
    }
    // Bounds each term separately; this curve rises until t = 1/ω − |x0|/|v0 + ωx0| before
    // falling.
    if (z == 1) return (std::abs(x0) + std::abs(v0 + w * x0) * t) * std::exp(-w * t);
    const double root = w * std::sqrt(z * z - 1);
    const double r1 = -z * w + root, r2 = -z * w - root;
    // Chosen so that c1 + c2 = x0 and c1·r1 + c2·r2 = v0, matching the starting displacement and
    // velocity.
    const double c2 = (v0 - r1 * x0) / (r2 - r1), c1 = x0 - c2;
    return std::abs(c1) * std::exp(r1 * t) + std::abs(c2) * std::exp(r2 * t);
}

}  // namespace

double DampedSpring::angularFrequency() const {
    // Example: a response of 0.5 s gives 2π / 0.5 ≈ 12.57 rad/s.
    return response > 0 ? 2 * std::numbers::pi / response : 0;
}

double DampedSpring::displacement(double t, double x0, double v0) const {
    const double w = angularFrequency(), z = std::max(0.0, dampingFraction);
    if (w <= 0) return 0;
    if (z < 1) {
        const double wd = w * std::sqrt(1 - z * z);
        return std::exp(-z * w * t) *
               (x0 * std::cos(wd * t) + (v0 + z * w * x0) / wd * std::sin(wd * t));
    }
    // Only a fraction of exactly 1 takes this form.
    if (z == 1) return (x0 + (v0 + w * x0) * t) * std::exp(-w * t);
    const double root = w * std::sqrt(z * z - 1);
    const double r1 = -z * w + root, r2 = -z * w - root;
    const double c2 = (v0 - r1 * x0) / (r2 - r1), c1 = x0 - c2;
    return c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
}

double DampedSpring::velocity(double t, double x0, double v0) const {
    const double w = angularFrequency(), z = std::max(0.0, dampingFraction);
    if (w <= 0) return 0;
    if (z < 1) {
        const double wd = w * std::sqrt(1 - z * z);
        const double b = (v0 + z * w * x0) / wd;
        const double e = std::exp(-z * w * t), c = std::cos(wd * t), s = std::sin(wd * t);
        // The product rule applied to the decaying factor and the oscillating term of
        // displacement.
        return e * (-z * w * (x0 * c + b * s) + wd * (-x0 * s + b * c));
    }
    if (z == 1) {
        const double b = v0 + w * x0;
        // Derivative of (x0 + b·t)·e^(−ωt).
        return (b - w * (x0 + b * t)) * std::exp(-w * t);
    }
    const double root = w * std::sqrt(z * z - 1);
    const double r1 = -z * w + root, r2 = -z * w - root;
    const double c2 = (v0 - r1 * x0) / (r2 - r1), c1 = x0 - c2;
    // Each exponential term differentiated by its own rate.
    return c1 * r1 * std::exp(r1 * t) + c2 * r2 * std::exp(r2 * t);
}

double DampedSpring::settleTime(double x0, double v0, double tolerance) const {
    const Motion m{angularFrequency(), std::max(0.0, dampingFraction)};
    if (m.omega <= 0 || tolerance <= 0) return 0;
    if (m.zeta <= 0)
        return std::numeric_limits<double>::infinity();  // an undamped spring never settles
    // The envelope only falls after its peak; look for its last crossing of the tolerance.
    double low = 0;
    // For the critical case the search starts at the envelope's peak, since before it the curve
    // still rises.
    if (m.zeta == 1 && std::abs(v0 + m.omega * x0) > 0)
        low = std::max(0.0, 1 / m.omega - std::abs(x0) / std::abs(v0 + m.omega * x0));
    if (envelope(m, low, x0, v0) <= tolerance) return 0;  // it never strays that far
    // Doubled until the envelope is within tolerance, so the crossing lies between low and high.
    double high = std::max(low, 1 / m.omega);
    while (envelope(m, high, x0, v0) > tolerance) high *= 2;
    // Sixty halvings shrink the bracket by 2^60.
    for (int i = 0; i < 60; ++i) {
        const double middle = (low + high) / 2;
        (envelope(m, middle, x0, v0) > tolerance ? low : high) = middle;
    }
    // high is the end known to be within tolerance.
    return high;
}

}  // namespace brindlecap
