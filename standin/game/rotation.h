// The stand-in game's rotations: unit quaternions (x, y, z, w), as its
// transforms keep them, and the vectors they turn.
#pragma once

#include <array>

namespace standin {

using Float3 = std::array<float, 3>;
using Float4 = std::array<float, 4>;

inline constexpr Float4 kNoTurn{0, 0, 0, 1};

// a after b.
constexpr Float4 compose(const Float4& a, const Float4& b) {
    return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
            a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
            a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

constexpr Float3 turn(const Float4& q, const Float3& v) {
    // v + 2w (q x v) + 2 q x (q x v)
    const Float3 c{q[1] * v[2] - q[2] * v[1], q[2] * v[0] - q[0] * v[2], q[0] * v[1] - q[1] * v[0]};
    const Float3 cc{q[1] * c[2] - q[2] * c[1], q[2] * c[0] - q[0] * c[2],
                    q[0] * c[1] - q[1] * c[0]};
    return {v[0] + 2 * (q[3] * c[0] + cc[0]), v[1] + 2 * (q[3] * c[1] + cc[1]),
            v[2] + 2 * (q[3] * c[2] + cc[2])};
}

} // namespace standin
