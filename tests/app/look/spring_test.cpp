/*
 * Checks DampedSpring's motion (progress, displacement, velocity and settleTime) and the Qt
 * animations built on it. SpringAnimation moves a value or rectangle along a spring and retargets
 * mid-flight; Fade runs an eased, timed fade. A SpringAnimation takes its duration from the
 * spring's settle time and lands exactly on the target at the end. Both animations jump straight
 * to their end value when DesktopSettings asks for reduced motion, so the fixture turns reduced
 * motion off before and after each animation test.
 */
#include "look/spring.h"

#include <gtest/gtest.h>

#include <QRectF>
#include <QSignalSpy>
#include <algorithm>
#include <cmath>

#include "look/desktop_settings.h"
#include "look/fade.h"
#include "look/spring_animation.h"

namespace brindlecap {
namespace {

// The highest point a move from 0 to 1 reaches.
double peak(const DampedSpring& spring) {
    double highest = 0;
    // Samples progress every 0.1 ms over the first 2 s (20 001 samples). The maximum starts at 0,
    // so a move that never passes the target reports at most 1.
    for (int i = 0; i <= 20000; ++i) highest = std::max(highest, spring.progress(i * 0.0001));
    return highest;
}

TEST(Spring, OvershootFollowsTheDampingFraction) {
    // 0.046 is the overshoot exp(−ζπ/√(1−ζ²)) of a damped oscillator with ζ = 0.7.
    EXPECT_NEAR(peak({0.5, 0.7}), 1.046, 0.001);
    // The overshoot depends on the damping alone, not on the response.
    EXPECT_NEAR(peak({0.3, 0.7}), 1.046, 0.001);
    // With a damping fraction of 1.0 or more, the spring never passes the target.
    EXPECT_LE(peak({0.5, 1.0}), 1.0);
    EXPECT_LE(peak({0.15, 1.0}), 1.0);
    EXPECT_LE(peak({0.5, 1.6}), 1.0);
}

TEST(Spring, SettlesWithinATenthOfAPercentAndStays) {
    for (const DampedSpring spring :
         {DampedSpring{0.5, 0.7}, DampedSpring{0.3, 0.7}, DampedSpring{0.36, 0.76},
          DampedSpring{0.25, 1.0}, DampedSpring{0.5, 1.6}}) {
        const double settle = spring.settleTime();
        SCOPED_TRACE(testing::Message() << spring.response << ", " << spring.dampingFraction << ": "
                                        << settle << " s");
        // The settle time must be a plausible multiple of the response, between 0.3× and 5×.
        EXPECT_GT(settle, 0.3 * spring.response);
        EXPECT_LT(settle, 5 * spring.response);
        // From the settle time onward, sampled every 2 ms for 2 s, a unit start at rest stays
        // within 0.001 of rest.
        for (int i = 0; i <= 1000; ++i)
            EXPECT_LE(std::abs(spring.displacement(settle + i * 0.002, 1, 0)), 0.001);
    }
    // Before that, it is still further away at some moment.
    const DampedSpring critical{0.5, 1.0};
    // At 80% of its settle time, a critically damped spring is still outside that band. This shows
    // settleTime is close to the moment of settling, not just any late enough time.
    EXPECT_GT(std::abs(critical.displacement(critical.settleTime() * 0.8, 1, 0)), 0.001);
}

TEST(Spring, VelocityIsTheRateOfChangeOfTheDisplacement) {
    // Central difference with a step of 1e-6 s on each side.
    const double h = 1e-6;
    for (const DampedSpring spring :
         {DampedSpring{0.5, 0.7}, DampedSpring{0.5, 1.0}, DampedSpring{0.5, 1.6}})
        for (const double t : {0.0, 0.05, 0.2, 0.6})
            for (const auto& [x0, v0] : {std::pair{1.0, 0.0}, {-3.0, 12.0}, {0.0, 5.0}}) {
                const double slope =
                    (spring.displacement(t + h, x0, v0) - spring.displacement(t - h, x0, v0)) /
                    (2 * h);
                // At t = 0 the velocity is read at h instead. The tolerance is 1e-3 times one plus
                // the slope's size.
                EXPECT_NEAR(spring.velocity(std::max(t, h), x0, v0), slope,
                            1e-3 * (1 + std::abs(slope)));
            }
    // At the start the motion has exactly its given state.
    EXPECT_DOUBLE_EQ(DampedSpring(0.4, 0.8).displacement(0, 2, 7), 2);
    EXPECT_NEAR(DampedSpring(0.4, 0.8).velocity(0, 2, 7), 7, 1e-9);
}

class SpringAnimationTest : public testing::Test {
protected:
    // Reduced motion is a shared setting, so it is cleared on both sides of each test and cannot
    // leak into the next one.
    void SetUp() override { DesktopSettings::shared().setReduceMotion(false); }
    void TearDown() override { DesktopSettings::shared().setReduceMotion(false); }
};

TEST_F(SpringAnimationTest, FollowsTheSpringAndEndsExactlyOnTheTarget) {
    SpringAnimation animation(Spring{0.5, 0.7});
    // jumpTo sets the start without animating, and animateTo then runs the spring from it.
    animation.jumpTo(0.0);
    animation.animateTo(100.0);
    EXPECT_EQ(animation.state(), QAbstractAnimation::Running);
    // duration() is in milliseconds and equals the settle time within 2 ms.
    EXPECT_NEAR(animation.duration() / 1000.0, DampedSpring(0.5, 0.7).settleTime(), 0.002);
    // Setting currentTime by hand stands in for real time: 200 ms maps to progress(0.2).
    animation.setCurrentTime(200);
    EXPECT_NEAR(animation.currentValue().toDouble(), 100 * DampedSpring(0.5, 0.7).progress(0.2),
                0.01);
    // At the full duration the animation stops on exactly 100, not on the spring's near-100 value.
    animation.setCurrentTime(animation.duration());
    EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(animation.currentValue().toDouble(), 100.0);
}

TEST_F(SpringAnimationTest, ANewTargetStartsFromTheCurrentValueAndVelocity) {
    SpringAnimation animation(Spring{0.5, 0.7});
    animation.jumpTo(0.0);
    animation.animateTo(100.0);
    animation.setCurrentTime(120);
    const double value = animation.currentValue().toDouble();
    // velocity() holds one rate per moved component, and [0] is the only one for a double.
    const double speed = animation.velocity()[0];
    ASSERT_GT(speed, 100);

    // Retargeting restarts the clock at 0 from the current value and velocity, so position and
    // speed carry on without a jump.
    animation.animateTo(-50.0);
    EXPECT_EQ(animation.currentTime(), 0);
    EXPECT_NEAR(animation.currentValue().toDouble(), value, 1e-9);
    EXPECT_NEAR(animation.velocity()[0], speed, 1e-6);
    // Still moving up for a moment, then towards the new target.
    animation.setCurrentTime(10);
    EXPECT_GT(animation.currentValue().toDouble(), value);
    animation.setCurrentTime(animation.duration());
    EXPECT_EQ(animation.currentValue().toDouble(), -50.0);
}

TEST_F(SpringAnimationTest, MovesEveryComponentOfARectangle) {
    SpringAnimation animation(Spring{0.36, 0.76});
    // A rectangle is moved component by component. y goes from 0 to 0, so it stays exactly 0
    // mid-run.
    animation.jumpTo(QRectF(0, 0, 100, 40));
    animation.animateTo(QRectF(20, 0, 440, 358));
    animation.setCurrentTime(100);
    const QRectF mid = animation.currentValue().toRectF();
    EXPECT_GT(mid.width(), 100);
    // The 10% allowance above 440 leaves room for the overshoot of a 0.76-damped spring.
    EXPECT_LT(mid.width(), 440 * 1.1);
    EXPECT_EQ(mid.y(), 0);
    animation.setCurrentTime(animation.duration());
    EXPECT_EQ(animation.currentValue().toRectF(), QRectF(20, 0, 440, 358));
}

TEST_F(SpringAnimationTest, ReducedMotionJumpsAtOnce) {
    // Under reduced motion, animateTo sets the target at once and still emits valueChanged with
    // it.
    DesktopSettings::shared().setReduceMotion(true);
    SpringAnimation animation(Spring{0.5, 0.7});
    QSignalSpy changes(&animation, &QVariantAnimation::valueChanged);
    animation.jumpTo(0.0);
    animation.animateTo(1.12);
    EXPECT_NE(animation.state(), QAbstractAnimation::Running);
    EXPECT_EQ(animation.currentValue().toDouble(), 1.12);
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_EQ(changes.last().first().toDouble(), 1.12);
}

TEST_F(SpringAnimationTest, FadesEaseOutFromWhereTheyAre) {
    // A 120 ms fade whose changed signal carries the value.
    Fade fade(120);
    QSignalSpy changes(&fade, &Fade::changed);
    fade.fadeTo(1);
    fade.setCurrentTime(60);
    const qreal halfway = fade.value();
    EXPECT_GT(halfway, 0.5);  // eased out: more than half the way at half the time
    EXPECT_LT(halfway, 1);
    fade.fadeTo(0);  // turned back from where it is
    // Right after turning back, time 0 gives the value the fade had reached, so the new run starts
    // from there.
    fade.setCurrentTime(0);
    EXPECT_DOUBLE_EQ(fade.value(), halfway);
    fade.setCurrentTime(120);
    EXPECT_EQ(fade.value(), 0);
    EXPECT_EQ(changes.last().first().toDouble(), 0);

    // Under reduced motion, fadeTo sets 1 at once and leaves no animation running.
    DesktopSettings::shared().setReduceMotion(true);
    fade.fadeTo(1);
    EXPECT_EQ(fade.value(), 1);
    EXPECT_NE(fade.state(), QAbstractAnimation::Running);
}

}  // namespace
}  // namespace brindlecap
