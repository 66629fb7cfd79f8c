// Inverse trigonometry in float for the pose path: the C library's routines
// are x87 code in the mingw build, about eight times as slow under Wine, and
// were some 40 % of an arm's push. Radians, as the C library's.
#pragma once

#include <cmath>
#include <numbers>

namespace ampleform {

// atan2 within 5e-7 radians of the C library's in double for all finite
// arguments (3.8e-7 at most measured, most of it the float's rounding near pi),
// zeros' signs as it gives them; NaN in, NaN out.
inline float fast_atan2(float y, float x) {
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    const bool steep = ay > ax;
    const float hi = steep ? ay : ax;
    const float lo = steep ? ax : ay;
    const float t = hi == 0.0f ? 0.0f : lo / hi;
    // atan(t) / t on [0, 1] as a polynomial in t * t, fitted by least squares
    // at Chebyshev nodes.
    const float s = t * t;
    float p = -0.004830925f;
    p = p * s + 0.024755930f;
    p = p * s - 0.060217960f;
    p = p * s + 0.099678443f;
    p = p * s - 0.140401114f;
    p = p * s + 0.199736769f;
    p = p * s - 0.333323026f;
    p = p * s + 0.999999958f;
    float angle = t * p;
    if (steep)
        angle = std::numbers::pi_v<float> / 2 - angle;
    if (std::signbit(x))
        angle = std::numbers::pi_v<float> - angle;
    return std::copysign(angle, y);
}

// asin and acos through fast_atan2, within 5e-7 radians on [-1, 1] (2.5e-7 and
// 3.9e-7 measured); NaN outside, as the C library's.
inline float fast_asin(float x) {
    return fast_atan2(x, std::sqrt((1.0f - x) * (1.0f + x)));
}
inline float fast_acos(float x) {
    return fast_atan2(std::sqrt((1.0f - x) * (1.0f + x)), x);
}

} // namespace ampleform
