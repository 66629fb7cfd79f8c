#include "clothes/arm_turn.h"

#include "clothes/arm_frame.h"
#include "clothes/fit_state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace ampleform {
namespace {

// The game writes whole, fresh floats into every pose it computes; a rotation
// whose three low bytes hold this pattern came out of a turn.
constexpr std::uint32_t kLowByte = 0xFF;
constexpr std::uint32_t kMarkX = 0xA5;
constexpr std::uint32_t kMarkY = 0x5A;
constexpr std::uint32_t kMarkZ = 0x3C;

std::uint32_t low_byte(float value) {
    return std::bit_cast<std::uint32_t>(value) & kLowByte;
}
float with_low_byte(float value, std::uint32_t byte) {
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(value) & ~kLowByte) | byte);
}

bool carries_turn_mark(const Quat& q) {
    return low_byte(q.x) == kMarkX && low_byte(q.y) == kMarkY && low_byte(q.z) == kMarkZ;
}
void mark_turned(Quat& q) {
    q.x = with_low_byte(q.x, kMarkX);
    q.y = with_low_byte(q.y, kMarkY);
    q.z = with_low_byte(q.z, kMarkZ);
}

bool unit_length(const Quat& q) {
    const float n = norm_squared(q);
    return n > 0.99f && n < 1.01f;
}

// Bent this far at the elbow, the arm no longer hangs against the body; the
// turn fades out over the last stretch before that.
constexpr float kBentFully = 100.0f;
constexpr float kBendFade = 55.0f;
// How far beyond arms out a hanging arm goes.
constexpr float kHangingExtra = 14.0f;
constexpr float kNoTarget = -180.0f;
// A push wants the arm a little beyond the angle it found.
constexpr float kPushMargin = 1.5f;
constexpr float kMostTurn = 60.0f;
constexpr float kTurnSlack = 0.01f;
// The arm must point down its side at least this much for its angle to hold.
constexpr float kLeastHang = 0.05f;

float straight_share(float bend_degrees) {
    return std::clamp((kBentFully - bend_degrees) / kBendFade, 0.0f, 1.0f);
}

} // namespace

bool arm_turn(Quat& upper_arm, const Quat& forearm, float side, float arms_out_radians,
              float least_angle_degrees) {
    if (arms_out_radians <= 0 && least_angle_degrees <= kArmNotPushed)
        return false;
    if (!unit_length(upper_arm) || !unit_length(forearm) || carries_turn_mark(upper_arm))
        return false;
    const Vec3 d = rotate(upper_arm, {1, 0, 0});
    if (side * d.z <= kLeastHang)
        return false;
    const float w = arm_angle(d, side);

    const float raise = lowered_share(elevation(d));
    const float bend = 2.0f * fast_acos(std::min(std::fabs(forearm.w), 1.0f)) * kDegreesPerRadian;
    const float straight = straight_share(bend);
    const float s = smooth_step(raise) * smooth_step(straight);

    const float target = arms_out_radians > 0 && s > 0 ? arms_out_radians * kDegreesPerRadian +
                                                             kHangingExtra - (1.0f - s) * kFadedLess
                                                       : kNoTarget;
    float goal = std::max(target, w);
    if (least_angle_degrees > kArmNotPushed)
        goal = std::max(least_angle_degrees + kPushMargin, goal);
    if (w >= goal - kTurnSlack)
        return false;

    const float half = side * std::min(kMostTurn, goal - w) / kDegreesPerRadian / 2.0f;
    const Quat swing{0, std::sin(half), 0, std::cos(half)};
    upper_arm = swing * upper_arm;
    mark_turned(upper_arm);
    return true;
}

} // namespace ampleform
