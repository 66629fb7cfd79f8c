// Vectors and rotations of the fit's work on poses: metres for positions,
// unit quaternions (x, y, z, w) for rotations, as the game keeps them.
#pragma once

#include <cmath>

namespace ampleform {

struct Vec3 {
    float x, y, z;
    bool operator==(const Vec3&) const = default;
};

constexpr Vec3 operator+(const Vec3& a, const Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
constexpr Vec3 operator-(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
constexpr Vec3 operator*(const Vec3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
constexpr Vec3 operator*(float s, const Vec3& a) {
    return a * s;
}
// Component by component, as a scale applies.
constexpr Vec3 scaled(const Vec3& a, const Vec3& s) {
    return {a.x * s.x, a.y * s.y, a.z * s.z};
}
constexpr float dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
constexpr Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(const Vec3& a) {
    return std::sqrt(dot(a, a));
}
inline bool is_finite(const Vec3& a) {
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    bool operator==(const Quat&) const = default;
};

// A rotation's product and a vector turned, in any number type whose
// operations are float's: the pose path also works them out for four bones
// at once in registers, and gets the same results to the bit.
template <typename T>
struct QuatParts {
    T x, y, z, w;
};
template <typename T>
struct VecParts {
    T x, y, z;
};
// a after b.
template <typename T>
constexpr QuatParts<T> product(const QuatParts<T>& a, const QuatParts<T>& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// v turned by the unit rotation q: twice the axis across v, then v, w times
// that, and the axis across that.
template <typename T>
constexpr VecParts<T> turned(const QuatParts<T>& q, const VecParts<T>& v) {
    const T tx = (q.y * v.z - q.z * v.y) * 2.0f;
    const T ty = (q.z * v.x - q.x * v.z) * 2.0f;
    const T tz = (q.x * v.y - q.y * v.x) * 2.0f;
    return {v.x + tx * q.w + (q.y * tz - q.z * ty), v.y + ty * q.w + (q.z * tx - q.x * tz),
            v.z + tz * q.w + (q.x * ty - q.y * tx)};
}

constexpr float norm_squared(const Quat& q) {
    return q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
}
inline bool is_finite(const Quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
// The inverse of a unit rotation.
constexpr Quat conjugate(const Quat& q) {
    return {-q.x, -q.y, -q.z, q.w};
}
// a after b: (a * b) turns a vector by b first.
constexpr Quat operator*(const Quat& a, const Quat& b) {
    const QuatParts<float> p = product<float>({a.x, a.y, a.z, a.w}, {b.x, b.y, b.z, b.w});
    return {p.x, p.y, p.z, p.w};
}
// v turned by the unit rotation q.
constexpr Vec3 rotate(const Quat& q, const Vec3& v) {
    const VecParts<float> t = turned<float>({q.x, q.y, q.z, q.w}, {v.x, v.y, v.z});
    return {t.x, t.y, t.z};
}
// v turned back by q: into the frame q turns out of.
constexpr Vec3 unrotate(const Quat& q, const Vec3& v) {
    return rotate(conjugate(q), v);
}

} // namespace ampleform
