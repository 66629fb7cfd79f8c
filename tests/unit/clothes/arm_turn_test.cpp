// Turning an upper arm out: how far arms out and a push take a hanging arm,
// what a raised or bent arm gets, and that a turned pose is never turned
// twice, however often it is stepped or copied.
#include "clothes/arm_turn.h"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

namespace ampleform {
namespace {

constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180.0f;

Quat about_axis(const Vec3& axis, float degrees) {
    const float half = degrees * kRadiansPerDegree / 2;
    return {axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half),
            std::cos(half)};
}

Quat times(const Quat& q, float s) {
    return {q.x * s, q.y * s, q.z * s, q.w * s};
}

Quat normalised(const Quat& q) {
    return times(q, 1 / std::sqrt(norm_squared(q)));
}

// The upper arm's rotation pointing the arm (its x axis) swung out by angle and
// raised forward (or back, for a negative raise) by raise, twisted about itself.
Quat arm_pointing(float side, float angle, float raise, float twist = 0) {
    const float a = angle * kRadiansPerDegree;
    const float r = raise * kRadiansPerDegree;
    const Vec3 d{std::sin(a) * std::cos(r), std::sin(r), side * std::cos(a) * std::cos(r)};
    // The shortest turn from x to d.
    const Quat onto = normalised({0, -d.z, d.y, 1 + d.x});
    return onto * about_axis({1, 0, 0}, twist);
}

float angle_of(const Quat& upper_arm, float side) {
    const Vec3 d = rotate(upper_arm, {1, 0, 0});
    return std::atan2(d.x, side * d.z) / kRadiansPerDegree;
}

bool same_bits(const Quat& a, const Quat& b) {
    return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
           std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y) &&
           std::bit_cast<std::uint32_t>(a.z) == std::bit_cast<std::uint32_t>(b.z) &&
           std::bit_cast<std::uint32_t>(a.w) == std::bit_cast<std::uint32_t>(b.w);
}

constexpr float kLeft = 1;
constexpr float kRight = -1;
constexpr float kNoPush = -90;
constexpr float kUnturned = std::numeric_limits<float>::quiet_NaN();

struct TurnCase {
    const char* what;
    float side;
    float angle;
    float raise;
    float twist;
    float elbow_bend;
    float arms_out_degrees;
    float least_angle;
    float angle_after; // NaN: left as it was
};

TEST(ArmTurn, TurnsAsFarAsArmsOutAndThePushAsk) {
    const TurnCase cases[] = {
        {"arms out 10 on a hanging left arm", kLeft, 0, 0, 0, 0, 10, kNoPush, 24},
        {"and on a hanging right arm", kRight, 0, 0, 0, 0, 10, kNoPush, 24},
        {"the arm's twist about itself does not count", kLeft, 0, 0, 70, 0, 10, kNoPush, 24},
        {"an arm already further out", kRight, 30, 0, 0, 0, 10, kNoPush, kUnturned},
        {"more than 60 asked: 60", kLeft, 0, 0, 0, 0, 70, kNoPush, 60},
        {"a push past 60 is cut as well", kRight, 5, 0, 0, 0, 0, 80, 65},
        {"a push alone: 1.5 beyond its angle", kLeft, 0, 0, 0, 0, 0, 30, 31.5f},
        {"raised forward 75: no turn from arms out", kLeft, 0, 75, 0, 0, 10, kNoPush, kUnturned},
        {"raised back 75", kRight, 0, -75, 0, 0, 10, kNoPush, kUnturned},
        {"elbow bent 100", kLeft, 0, 0, 0, 100, 10, kNoPush, kUnturned},
        {"half raised: half the ease", kLeft, 0, 55, 0, 0, 40, kNoPush, 29},
        {"a raised arm is still pushed", kRight, 0, 75, 0, 0, 10, 20, 21.5f},
        {"nothing asked", kLeft, 0, 0, 0, 0, 0, kNoPush, kUnturned},
        {"held out nearly level: its angle no longer holds", kLeft, 88, 0, 0, 0, 0, 89, kUnturned},
        {"held out at 80", kLeft, 80, 0, 0, 0, 0, 85, 86.5f},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Quat before = arm_pointing(c.side, c.angle, c.raise, c.twist);
        Quat upper_arm = before;
        const bool turned = arm_turn(upper_arm, about_axis({0, 0, 1}, c.elbow_bend), c.side,
                                     c.arms_out_degrees * kRadiansPerDegree, c.least_angle);
        if (std::isnan(c.angle_after)) {
            EXPECT_FALSE(turned);
            EXPECT_TRUE(same_bits(upper_arm, before));
            continue;
        }
        EXPECT_TRUE(turned);
        EXPECT_NEAR(angle_of(upper_arm, c.side), c.angle_after, 0.01f);
        // The turn swings the arm out without raising it or twisting it.
        EXPECT_NEAR(rotate(upper_arm, {1, 0, 0}).y, rotate(before, {1, 0, 0}).y, 1e-4f);
        EXPECT_NEAR(norm_squared(upper_arm), 1.0f, 1e-4f);
    }
}

TEST(ArmTurn, ATurnedPoseIsNotTurnedAgain) {
    const Quat straight{};
    Quat pose = arm_pointing(kLeft, 0, 0);
    ASSERT_TRUE(arm_turn(pose, straight, kLeft, 10 * kRadiansPerDegree, kNoPush));

    // The same pose stepped again, now with a push that asks for more.
    Quat again = pose;
    EXPECT_FALSE(arm_turn(again, straight, kLeft, 10 * kRadiansPerDegree, 40));
    EXPECT_TRUE(same_bits(again, pose));

    // The game's next pose: the same rotation written afresh, without the
    // mark, is turned.
    Quat fresh = arm_pointing(kLeft, angle_of(pose, kLeft), 0);
    EXPECT_TRUE(arm_turn(fresh, straight, kLeft, 10 * kRadiansPerDegree, 40));
    EXPECT_NEAR(angle_of(fresh, kLeft), 41.5f, 0.01f);
}

TEST(ArmTurn, LeavesRotationsOffUnitLengthAsTheyAre) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct LengthCase {
        const char* what;
        float upper_arm_scale;
        float forearm_scale;
        bool turned;
    };
    const LengthCase cases[] = {
        {"upper arm within 1 %", 1.004f, 1, true},
        {"forearm within 1 %", 1, 0.996f, true},
        {"upper arm 1.2 % long", 1.006f, 1, false},
        {"upper arm 1.2 % short", 0.994f, 1, false},
        {"forearm 1.2 % long", 1, 1.006f, false},
        {"a forearm of zeros", 1, 0, false},
        {"not a number", nan, 1, false},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Quat before = times(arm_pointing(kRight, 0, 0), c.upper_arm_scale);
        const Quat forearm = times(about_axis({0, 1, 0}, 20), c.forearm_scale);
        Quat upper_arm = before;
        EXPECT_EQ(arm_turn(upper_arm, forearm, kRight, 10 * kRadiansPerDegree, kNoPush), c.turned);
        if (!c.turned) {
            EXPECT_TRUE(same_bits(upper_arm, before));
        }
    }
}

} // namespace
} // namespace ampleform
