// One bone's model-space transform from its local one and its parent's, in
// SSE, as a game's own math would do it: turned by the parent's rotation, its
// translation scaled by the parent's scale. The same products summed in the
// same order as compose and turn in rotation.h, so the bits are theirs; each
// transform is rotation, translation and scale at 16-byte steps, and the
// float after the translation and after the scale is left as it is.
#pragma once

#include <xmmintrin.h>

namespace standin {
namespace model_lanes {

// Lanes x y z w of v in the order given.
template <int X, int Y, int Z, int W>
inline __m128 lanes(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(W, Z, Y, X));
}

// The sign of each lane's term of a after b (rotation.h's compose).
inline __m128 signs(float x, float y, float z, float w) {
    return _mm_setr_ps(x, y, z, w);
}

inline __m128 compose(__m128 a, __m128 b) {
    __m128 r = _mm_mul_ps(lanes<3, 3, 3, 3>(a), b);
    r = _mm_add_ps(r, _mm_xor_ps(_mm_mul_ps(lanes<0, 0, 0, 0>(a), lanes<3, 2, 1, 0>(b)),
                                 signs(0.0f, -0.0f, 0.0f, -0.0f)));
    r = _mm_add_ps(r, _mm_xor_ps(_mm_mul_ps(lanes<1, 1, 1, 1>(a), lanes<2, 3, 0, 1>(b)),
                                 signs(0.0f, 0.0f, -0.0f, -0.0f)));
    return _mm_add_ps(r, _mm_xor_ps(_mm_mul_ps(lanes<2, 2, 2, 2>(a), lanes<1, 0, 3, 2>(b)),
                                    signs(-0.0f, 0.0f, 0.0f, -0.0f)));
}

// q x v in x y z.
inline __m128 cross(__m128 q, __m128 v) {
    return _mm_sub_ps(_mm_mul_ps(lanes<1, 2, 0, 3>(q), lanes<2, 0, 1, 3>(v)),
                      _mm_mul_ps(lanes<2, 0, 1, 3>(q), lanes<1, 2, 0, 3>(v)));
}

inline __m128 turn(__m128 q, __m128 v) {
    const __m128 c = cross(q, v);
    const __m128 inner = _mm_add_ps(_mm_mul_ps(lanes<3, 3, 3, 3>(q), c), cross(q, c));
    return _mm_add_ps(v, _mm_add_ps(inner, inner));
}

// x y z of v, the float after them untouched.
inline void store3(float* at, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(at), v);
    _mm_store_ss(at + 2, _mm_movehl_ps(v, v));
}

} // namespace model_lanes

inline void model_transform(const float* local, const float* parent, float* model) {
    using namespace model_lanes;
    const __m128 base_rotation = _mm_loadu_ps(parent);
    const __m128 base_scale = _mm_loadu_ps(parent + 8);
    const __m128 offset = turn(base_rotation, _mm_mul_ps(_mm_loadu_ps(local + 4), base_scale));
    _mm_storeu_ps(model, compose(base_rotation, _mm_loadu_ps(local)));
    store3(model + 4, _mm_add_ps(_mm_loadu_ps(parent + 4), offset));
    store3(model + 8, _mm_mul_ps(_mm_loadu_ps(local + 8), base_scale));
}

} // namespace standin
