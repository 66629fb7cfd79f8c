// Four floats in a register, with float's arithmetic and the angles' choices
// lane by lane: the arms' push works out four bones, or four depths of a
// sample, at once, and gets what float would, to the bit.
#pragma once

#include "clothes/fast_angle.h"

#include <emmintrin.h>
#include <xmmintrin.h>

namespace ampleform {

// Each lane all ones where true.
struct LaneMask {
    __m128 v;
    friend LaneMask operator&(LaneMask a, LaneMask b) { return {_mm_and_ps(a.v, b.v)}; }
};

struct Lanes {
    __m128 v;
    Lanes(__m128 lanes) : v(lanes) {}
    Lanes(float value) : v(_mm_set1_ps(value)) {}
    friend Lanes operator+(Lanes a, Lanes b) { return _mm_add_ps(a.v, b.v); }
    friend Lanes operator-(Lanes a, Lanes b) { return _mm_sub_ps(a.v, b.v); }
    friend Lanes operator*(Lanes a, Lanes b) { return _mm_mul_ps(a.v, b.v); }
    friend Lanes operator/(Lanes a, Lanes b) { return _mm_div_ps(a.v, b.v); }
    friend LaneMask operator>(Lanes a, Lanes b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
    friend LaneMask operator<=(Lanes a, Lanes b) { return {_mm_cmple_ps(a.v, b.v)}; }
    friend LaneMask operator==(Lanes a, Lanes b) { return {_mm_cmpeq_ps(a.v, b.v)}; }
};

inline Lanes abs_of(Lanes x) {
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), x.v);
}
inline Lanes sqrt_of(Lanes x) {
    return _mm_sqrt_ps(x.v);
}
inline Lanes pick(LaneMask which, Lanes yes, Lanes no) {
    return _mm_or_ps(_mm_and_ps(which.v, yes.v), _mm_andnot_ps(which.v, no.v));
}
inline LaneMask is_negative(Lanes x) {
    return {_mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(x.v), 31))};
}
inline Lanes with_sign_of(Lanes magnitude, Lanes sign) {
    const __m128 bit = _mm_set1_ps(-0.0f);
    return _mm_or_ps(_mm_andnot_ps(bit, magnitude.v), _mm_and_ps(bit, sign.v));
}
// Not greater, NaN included.
inline LaneMask not_greater(Lanes a, Lanes b) {
    return {_mm_cmpngt_ps(a.v, b.v)};
}
inline LaneMask is_finite(Lanes x) {
    return (x - x) == Lanes(0.0f);
}

} // namespace ampleform
