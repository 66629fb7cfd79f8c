#include "clothes/arm_push_surface.h"

#include "clothes/arm_push_lanes.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include <limits>
#include <xmmintrin.h>

namespace ampleform {
namespace {

constexpr float kSlack = 1e-4f; // metres, for bounds worked out another way
constexpr float kBoxesWider = 0.005f;

// A hip bone as posed, seen from the clavicle's frame: its scaled axes and its
// joint, a register each, so that a point's offset is carried by three
// products and three sums.
struct BoneFrame {
    __m128 axes[3];
    __m128 at;
};

// The columns of the unit rotation q, as a 3x3 matrix.
template <typename T>
std::array<VecParts<T>, 3> columns_of(const QuatParts<T>& q) {
    const T xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const T xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const T wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    return {{{1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy)},
             {2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx)},
             {2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy)}}};
}

// Four bones' registers of four floats (rotation, translation or scale), one
// lane a bone.
struct FourBones {
    Lanes x, y, z, w;
};
FourBones transposed(__m128 a, __m128 b, __m128 c, __m128 d) {
    _MM_TRANSPOSE4_PS(a, b, c, d);
    return {a, b, c, d};
}

// Bones j to j + 3 of the hip bones as posed; a bone the points do not use, or
// one past the last, goes as the identity.
void bone_frames(const std::array<const GameTransform*, kHipBones>& hip_bones, std::size_t j,
                 const ClavicleFrame& frame, std::array<BoneFrame, kHipBones + 3>& bones) {
    static constexpr GameTransform kIdentity{{0, 0, 0, 1}, {0, 0, 0, 0}, {1, 1, 1, 0}};
    std::array<const GameTransform*, 4> four;
    for (std::size_t lane = 0; lane < four.size(); ++lane) {
        const GameTransform* bone = j + lane < kHipBones ? hip_bones[j + lane] : nullptr;
        four[lane] = bone != nullptr ? bone : &kIdentity;
    }
    const auto lanes = [&](auto member) {
        return transposed(_mm_loadu_ps(four[0]->*member), _mm_loadu_ps(four[1]->*member),
                          _mm_loadu_ps(four[2]->*member), _mm_loadu_ps(four[3]->*member));
    };
    const FourBones q = lanes(&GameTransform::rotation);
    const FourBones t = lanes(&GameTransform::translation);
    const FourBones s = lanes(&GameTransform::scale);
    const Quat c = conjugate(frame.clavicle);
    const QuatParts<Lanes> unturn{c.x, c.y, c.z, c.w};
    const std::array<VecParts<Lanes>, 3> axes =
        columns_of(product(unturn, QuatParts<Lanes>{q.x, q.y, q.z, q.w}));
    const VecParts<Lanes> at =
        turned(unturn, VecParts<Lanes>{t.x - frame.shoulder.x, t.y - frame.shoulder.y,
                                       t.z - frame.shoulder.z});
    const std::array<Lanes, 3> scales = {s.x, s.y, s.z};
    const __m128 zero = _mm_setzero_ps();
    for (std::size_t a = 0; a < axes.size(); ++a) {
        const VecParts<Lanes>& axis = axes[a];
        const FourBones scaled = transposed((axis.x * scales[a]).v, (axis.y * scales[a]).v,
                                            (axis.z * scales[a]).v, zero);
        bones[j].axes[a] = scaled.x.v;
        bones[j + 1].axes[a] = scaled.y.v;
        bones[j + 2].axes[a] = scaled.z.v;
        bones[j + 3].axes[a] = scaled.w.v;
    }
    const FourBones joints = transposed(at.x.v, at.y.v, at.z.v, zero);
    bones[j].at = joints.x.v;
    bones[j + 1].at = joints.y.v;
    bones[j + 2].at = joints.z.v;
    bones[j + 3].at = joints.w.v;
}

static_assert(kHipRowPoints == 8, "a row is two registers of points");

// The lanes of a row's values from point 0 to 3 and 4 to 7, and those from
// point 1 to 4 and 5 to 7: each segment's start and end.
struct Segments {
    __m128 from_low, from_high, to_low, to_high;
};
Segments segments_of(const std::array<float, kHipRowPoints>& values) {
    const __m128 low = _mm_load_ps(values.data());
    const __m128 high = _mm_load_ps(values.data() + 4);
    const __m128 joint = _mm_shuffle_ps(low, high, _MM_SHUFFLE(0, 0, 3, 3));
    return {low, high, _mm_shuffle_ps(low, joint, _MM_SHUFFLE(2, 0, 2, 1)),
            _mm_shuffle_ps(high, high, _MM_SHUFFLE(3, 3, 2, 1))};
}

// The 7 segments' lanes: the last of the high register has no segment.
__m128 segment_lanes() {
    return _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
}

float lowest(__m128 v) {
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_cvtss_f32(_mm_min_ss(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1))));
}
float highest(__m128 v) {
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_cvtss_f32(_mm_max_ss(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1))));
}

// The squared distance from the axis to each segment from (ax, az) to (bx, bz).
__m128 nearest_on_segments_squared(__m128 ax, __m128 az, __m128 bx, __m128 bz) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 dx = _mm_sub_ps(bx, ax);
    const __m128 dz = _mm_sub_ps(bz, az);
    const __m128 span = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dz, dz));
    const __m128 toward = _mm_sub_ps(zero, _mm_add_ps(_mm_mul_ps(ax, dx), _mm_mul_ps(az, dz)));
    // max(0, v) then min(1, v) keep a NaN as the clamp does.
    const __m128 t =
        _mm_and_ps(_mm_cmpgt_ps(span, zero),
                   _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(zero, _mm_div_ps(toward, span))));
    const __m128 cx = _mm_add_ps(ax, _mm_mul_ps(t, dx));
    const __m128 cz = _mm_add_ps(az, _mm_mul_ps(t, dz));
    return _mm_add_ps(_mm_mul_ps(cx, cx), _mm_mul_ps(cz, cz));
}

void bound_row(HipRow& row) {
    const Segments x = segments_of(row.x);
    const Segments y = segments_of(row.y);
    const Segments z = segments_of(row.z);
    _mm_store_ps(row.y_next.data(), y.to_low);
    _mm_store_ps(row.y_next.data() + 4, y.to_high);
    row.shallowest = lowest(_mm_min_ps(y.from_low, y.from_high));
    row.deepest = highest(_mm_max_ps(y.from_low, y.from_high));
    // Squared, and one root each: the root keeps the order.
    const __m128 far_low =
        _mm_add_ps(_mm_mul_ps(x.from_low, x.from_low), _mm_mul_ps(z.from_low, z.from_low));
    const __m128 far_high =
        _mm_add_ps(_mm_mul_ps(x.from_high, x.from_high), _mm_mul_ps(z.from_high, z.from_high));
    row.farthest = std::sqrt(highest(_mm_max_ps(far_low, far_high)));
    const __m128 near_low = nearest_on_segments_squared(x.from_low, z.from_low, x.to_low, z.to_low);
    const __m128 near_high =
        pick(LaneMask{segment_lanes()},
             nearest_on_segments_squared(x.from_high, z.from_high, x.to_high, z.to_high), near_low)
            .v;
    // The first point too, as a segment's end may come out a rounding further.
    row.nearest = std::sqrt(lowest(_mm_min_ps(_mm_min_ss(near_low, far_low), near_high)));
}

// A register's four floats, each in all four lanes.
struct Spread {
    __m128 x, y, z, w;
};
Spread spread(__m128 v) {
    const __m128i bits = _mm_castps_si128(v);
    return {_mm_castsi128_ps(_mm_shuffle_epi32(bits, _MM_SHUFFLE(0, 0, 0, 0))),
            _mm_castsi128_ps(_mm_shuffle_epi32(bits, _MM_SHUFFLE(1, 1, 1, 1))),
            _mm_castsi128_ps(_mm_shuffle_epi32(bits, _MM_SHUFFLE(2, 2, 2, 2))),
            _mm_castsi128_ps(_mm_shuffle_epi32(bits, _MM_SHUFFLE(3, 3, 3, 3)))};
}

// The three axes weighed by x, y and z, summed in that order.
__m128 combined(const __m128 (&axes)[3], const Spread& by) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(axes[0], by.x), _mm_mul_ps(axes[1], by.y)),
                      _mm_mul_ps(axes[2], by.z));
}

// Whether every point of row r and the rows below lies further than reach
// from the axis, and each row's nearest bound with it: a point is its bones'
// carried offsets weighed by shares that add up to one, so it lies in the box
// around each bone's box as posed. The boxes are not rounded as the points
// are: within kRoundingSafe metres of everything the roundings of both are
// far below kBoxSlack.
bool beyond_reach(const ArmPushSide& side, const std::array<BoneFrame, kHipBones + 3>& bones,
                  std::size_t r, float reach) {
    constexpr float kRoundingSafe = 100.0f;
    constexpr float kBoxSlack = 1e-3f;
    const std::size_t first = side.hip_box_starts[r];
    const std::size_t end = side.hip_box_starts[r + 1];
    if (first == end)
        return false;
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 low = _mm_set1_ps(std::numeric_limits<float>::infinity());
    __m128 high = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    __m128 size = _mm_setzero_ps();
    // Each of min, max keeps its second operand when the first is NaN: a bone
    // NaN in a lane is left out there, its points being NaN there, which
    // meet nothing.
    for (std::size_t b = first; b < end; ++b) {
        const std::size_t j = side.hip_box_bones[b];
        const BoneFrame& bone = bones[j];
        // The box's axes as posed.
        const __m128 axes[3] = {
            combined(bone.axes, spread(_mm_loadu_ps(side.hip_box_axes[j][0].data()))),
            combined(bone.axes, spread(_mm_loadu_ps(side.hip_box_axes[j][1].data()))),
            combined(bone.axes, spread(_mm_loadu_ps(side.hip_box_axes[j][2].data())))};
        const __m128 centre = _mm_load_ps(side.hip_boxes[b].centre.data());
        const __m128 half = _mm_load_ps(side.hip_boxes[b].half.data());
        const __m128 at = _mm_add_ps(combined(axes, spread(centre)), bone.at);
        const __m128 spans[3] = {_mm_andnot_ps(sign, axes[0]), _mm_andnot_ps(sign, axes[1]),
                                 _mm_andnot_ps(sign, axes[2])};
        const __m128 extent = combined(spans, spread(half));
        low = _mm_min_ps(_mm_sub_ps(at, extent), low);
        high = _mm_max_ps(_mm_add_ps(at, extent), high);
        const __m128 farthest =
            combined(spans, spread(_mm_add_ps(_mm_andnot_ps(sign, centre), half)));
        size = _mm_max_ps(_mm_add_ps(farthest, _mm_andnot_ps(sign, bone.at)), size);
    }
    // The box's nearest to the axis (y) in x and z.
    alignas(16) std::array<float, 4> outside;
    _mm_store_ps(outside.data(),
                 _mm_max_ps(_mm_max_ps(low, _mm_xor_ps(high, sign)), _mm_setzero_ps()));
    const float nearest = std::sqrt(outside[0] * outside[0] + outside[2] * outside[2]);
    return highest(size) <= kRoundingSafe && nearest > reach + kSlack + kBoxSlack;
}

} // namespace

std::size_t skin_hip_surface(const ArmPushSide& side,
                             const std::array<const GameTransform*, kHipBones>& hip_bones,
                             const ClavicleFrame& frame, HipSurface& surface,
                             float farthest_reach) {
    std::array<BoneFrame, kHipBones + 3> bones;
    for (std::size_t j = 0; j < kHipBones; j += 4)
        bone_frames(hip_bones, j, frame, bones);
    const HipTerm* term = side.hip_terms.data();
    const std::uint8_t* term_bone = side.hip_term_bones.data();
    std::size_t skinned = 0;
    while (skinned < kHipRows) {
        HipRow& row = surface.rows[skinned];
        __m128 points[kHipRowPoints];
        for (std::size_t i = 0; i < kHipRowPoints; ++i) {
            __m128 sum = _mm_setzero_ps();
            const HipTerm* end = term + side.hip_term_counts[kHipRowPoints * skinned + i];
            for (; term != end; ++term, ++term_bone) {
                const BoneFrame& bone = bones[*term_bone];
                // The offset's three and the share.
                const Spread read = spread(_mm_load_ps(&term->offset.x));
                sum = _mm_add_ps(
                    sum, _mm_mul_ps(read.w, _mm_add_ps(combined(bone.axes, read), bone.at)));
            }
            points[i] = sum;
        }
        // Four points' (x, y, z, 0) at a time into the row's lanes.
        for (std::size_t half = 0; half < kHipRowPoints; half += 4) {
            __m128 a = points[half], b = points[half + 1], c = points[half + 2],
                   d = points[half + 3];
            _MM_TRANSPOSE4_PS(a, b, c, d);
            _mm_store_ps(row.x.data() + half, a);
            _mm_store_ps(row.y.data() + half, b);
            _mm_store_ps(row.z.data() + half, c);
        }
        bound_row(row);
        ++skinned;
        // A pair of rows is looked at for a reach no nearer than the nearer
        // row's bound: once this row and all below are further, no pair below
        // is. The boxes, along the body's axes, are a little wider than the
        // rows they bound, so the rows below wait for a row that far out.
        if (skinned < kHipRows && row.nearest - kSlack > farthest_reach + kBoxesWider &&
            beyond_reach(side, bones, skinned, farthest_reach))
            break;
    }
    for (std::size_t r = 1; r < skinned; ++r) {
        const HipRow& before = surface.rows[r - 1];
        const HipRow& row = surface.rows[r];
        surface.pair_nearest[r] = std::min(before.nearest, row.nearest) - kSlack;
        surface.pair_farthest[r] = std::max(before.farthest, row.farthest) + kSlack;
    }
    for (std::size_t r = skinned; r < kHipRows; ++r) {
        surface.pair_nearest[r] = std::numeric_limits<float>::infinity();
        surface.pair_farthest[r] = -std::numeric_limits<float>::infinity();
    }
    return skinned;
}

} // namespace ampleform
