// Directions of an arm in its clavicle's frame, centred at the upper arm's
// joint: x along the clavicle, outward; an arm hanging straight down points
// along z for the left arm (side +1) and along -z for the right (side -1).
// Angles in degrees.
#pragma once

#include "clothes/fast_angle.h"
#include "clothes/fit_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ampleform {

inline constexpr float kDegreesPerRadian = 180.0f / std::numbers::pi_v<float>;

// How far d is swung out from hanging: 0 hanging down, 90 held out sideways.
inline float arm_angle(const Vec3& d, float side) {
    return fast_atan2(d.x, side * d.z) * kDegreesPerRadian;
}

// How far the unit direction d points forward or back, out of the plane the
// arm swings out in.
inline float elevation(const Vec3& d) {
    return fast_asin(std::min(std::fabs(d.y), 1.0f)) * kDegreesPerRadian;
}

// Eases a factor in [0, 1] so that the turns it scales start and end softly.
constexpr float smooth_step(float x) {
    return (3.0f - 2.0f * x) * x * x;
}

// How much an arm raised forward or back by elevation degrees still hangs
// against the body: all of it up to 35, none from 75 on.
inline float lowered_share(float elevation_degrees) {
    constexpr float kRaisedFully = 75.0f;
    constexpr float kRaiseFade = 40.0f;
    return std::clamp((kRaisedFully - elevation_degrees) / kRaiseFade, 0.0f, 1.0f);
}

// How much less a raised or bent arm asks for at most, in degrees.
inline constexpr float kFadedLess = 50.0f;

} // namespace ampleform
