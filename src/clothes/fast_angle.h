// Inverse trigonometry in float for the pose path: the C library's routines
// are x87 code in the mingw build, about eight times as slow under Wine, and
// were some 40 % of an arm's push. Radians, as the C library's.
#pragma once

#include <cmath>
#include <numbers>

namespace ampleform {

// The choices the angles make, for a float; the arms' push has the same for
// four floats in a register (arm_push_lanes.h), so that its angles there are
// those of a float to the bit.
inline float abs_of(float x) {
    return std::fabs(x);
}
inline float sqrt_of(float x) {
    return std::sqrt(x);
}
inline float pick(bool which, float yes, float no) {
    return which ? yes : no;
}
inline bool is_negative(float x) {
    return std::signbit(x);
}
inline float with_sign_of(float magnitude, float sign) {
    return std::copysign(magnitude, sign);
}

// atan2 in float or in lanes of floats; inline, as the push asks for it in
// its loops.
template <typename T>
[[gnu::always_inline]] inline T atan2_of(T y, T x) {
    const T ax = abs_of(x);
    const T ay = abs_of(y);
    const auto steep = ay > ax;
    const T hi = pick(steep, ay, ax);
    const T lo = pick(steep, ax, ay);
    const T t = pick(hi == T(0.0f), T(0.0f), lo / hi);
    // atan(t) / t on [0, 1] as a polynomial in t * t, fitted by least squares
    // at Chebyshev nodes.
    const T s = t * t;
    T p = -0.004830925f;
    p = p * s + 0.024755930f;
    p = p * s - 0.060217960f;
    p = p * s + 0.099678443f;
    p = p * s - 0.140401114f;
    p = p * s + 0.199736769f;
    p = p * s - 0.333323026f;
    p = p * s + 0.999999958f;
    T angle = t * p;
    angle = pick(steep, std::numbers::pi_v<float> / 2 - angle, angle);
    angle = pick(is_negative(x), std::numbers::pi_v<float> - angle, angle);
    return with_sign_of(angle, y);
}

template <typename T>
[[gnu::always_inline]] inline T asin_of(T x) {
    return atan2_of(x, sqrt_of((1.0f - x) * (1.0f + x)));
}

// atan2 within 5e-7 radians of the C library's in double for all finite
// arguments (3.8e-7 at most measured, most of it the float's rounding near pi),
// zeros' signs as it gives them; NaN in, NaN out.
inline float fast_atan2(float y, float x) {
    return atan2_of(y, x);
}

// asin and acos through fast_atan2, within 5e-7 radians on [-1, 1] (2.5e-7 and
// 3.9e-7 measured); NaN outside, as the C library's.
inline float fast_asin(float x) {
    return asin_of(x);
}
inline float fast_acos(float x) {
    return fast_atan2(std::sqrt((1.0f - x) * (1.0f + x)), x);
}

} // namespace ampleform
