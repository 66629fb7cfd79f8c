#include "clothes/arm_push.h"

#include "clothes/arm_frame.h"
#include "clothes/hip_points.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <emmintrin.h>
#include <limits>
#include <optional>
#include <xmmintrin.h>

namespace ampleform {
namespace {

constexpr double kMicrosecond = 1e-6;
// Poses of one skeleton closer together than this are one push.
constexpr double kSamePush = 0.002;
// A first push, or one after a pause this long, starts at its target.
constexpr float kFirstStep = 1.0f;
constexpr float kLongestStep = 0.25f;

constexpr float kShortest = 0.05f; // metres, of upper arm and forearm
constexpr int kSamples = 8;
constexpr float kFirstSample = 0.1f; // of the forearm and hand's length
constexpr float kSampleStep = 0.18f;
constexpr float kNearestSample = 0.1f; // metres from the shoulder's axis
// The forearm's radius, thinner towards the hand.
constexpr float kArmRadius = 0.042f;
constexpr float kArmTaper = 0.017f;
constexpr int kLevels = 2; // each way from the sample's depth
constexpr float kLevelStep = 0.4f;
constexpr float kNoCrossing = -10.0f;
constexpr float kSomeCrossing = -9.0f;
constexpr float kFlat = 1e-5f;

// The arm in front of or behind the hips' side pushes less.
constexpr float kDepthFade = 0.06f;
// The elbow bent past this pushes less, fading out over the next few degrees;
// an arm deep in front bends further before it stops pushing.
constexpr float kStraightElbow = 35.0f;
constexpr float kDeepStraightElbow = 35.0f;
constexpr float kBentElbow = 65.0f;
constexpr float kDeepBentElbow = 45.0f;
constexpr float kMostPush = 55.0f;
constexpr float kLeastPush = -89.0f;
// Easing: out fast, back slowly, and never faster than these (degrees a second).
constexpr float kOutTime = 0.08f;
constexpr float kBackTime = 0.16f;
constexpr float kFastestOut = 140.0f;
constexpr float kFastestBack = 60.0f;
constexpr float kLongestJumpBehind = 50.0f;

constexpr float kSlack = 1e-4f; // metres, for bounds worked out another way

float clamp01(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}

float radius_squared(float x, float z) {
    return x * x + z * z;
}

float radius(float x, float z) {
    return std::sqrt(radius_squared(x, z));
}

struct Frame {
    Quat clavicle;
    Vec3 shoulder;
    Vec3 relative(const Vec3& model) const { return unrotate(clavicle, model - shoulder); }
};

// A side's bones as posed, each looked up once; a hip bone the points do not
// use is null.
struct SideBones {
    std::array<const GameTransform*, kArmBones> arm;
    std::array<const GameTransform*, kHipBones> hip;
    const GameTransform& of(ArmBone which) const { return *arm[static_cast<std::size_t>(which)]; }
};

bool usable(const ArmPushSide& side, const FitRecord& record, const PoseView& pose,
            SideBones& bones) {
    if (!side.valid || record.hip_points == nullptr)
        return false;
    for (std::size_t i = 0; i < kArmBones; ++i)
        if ((bones.arm[i] = pose.model(side.arm_bones[i])) == nullptr)
            return false;
    for (std::size_t j = 0; j < kHipBones; ++j) {
        const std::int32_t bone = side.hip_bones[j];
        bones.hip[j] = bone >= 0 ? pose.model(bone) : nullptr;
        if (bone >= 0 && bones.hip[j] == nullptr)
            return false;
    }
    return true;
}

// A hip bone as posed, seen from the clavicle's frame: its scaled axes and its
// joint, a register each, so that a point's offset is carried by three
// products and three sums.
struct BoneFrame {
    __m128 axes[3];
    __m128 at;
};

// Four floats in a register, with float's arithmetic lane by lane.
struct Lanes {
    __m128 v;
    Lanes(__m128 lanes) : v(lanes) {}
    Lanes(float value) : v(_mm_set1_ps(value)) {}
    friend Lanes operator+(Lanes a, Lanes b) { return _mm_add_ps(a.v, b.v); }
    friend Lanes operator-(Lanes a, Lanes b) { return _mm_sub_ps(a.v, b.v); }
    friend Lanes operator*(Lanes a, Lanes b) { return _mm_mul_ps(a.v, b.v); }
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
void bone_frames(const SideBones& posed, std::size_t j, const Frame& frame,
                 std::array<BoneFrame, kHipBones + 3>& bones) {
    static constexpr GameTransform kIdentity{{0, 0, 0, 1}, {0, 0, 0, 0}, {1, 1, 1, 0}};
    std::array<const GameTransform*, 4> four;
    for (std::size_t lane = 0; lane < four.size(); ++lane) {
        const GameTransform* bone = j + lane < kHipBones ? posed.hip[j + lane] : nullptr;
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

// One row of the surface in the clavicle's frame, with what bounds it: its
// depths, and how near to and far from the shoulder's axis (y) it comes.
// Each row's points are two registers of four, the segments between them
// worked out four at a time.
struct Row {
    alignas(16) std::array<float, kHipRowPoints> x, y, z;
    // Each segment's end's depth; the last lane has no segment.
    alignas(16) std::array<float, kHipRowPoints> y_next;
    float shallowest, deepest;
    float nearest, farthest;
};
// The rows, and for each pair of rows (r - 1, r) the reach it can hold
// between them.
struct Surface {
    std::array<Row, kHipRows> rows;
    std::array<float, kHipRows> pair_nearest, pair_farthest;
};

// Each percent's share in all four lanes, for a product straight from memory.
struct alignas(16) Share {
    std::array<float, 4> lanes;
};
constexpr std::array<Share, 256> kShares = [] {
    std::array<Share, 256> shares{};
    for (std::size_t percent = 0; percent < shares.size(); ++percent)
        shares[percent].lanes.fill(static_cast<float>(percent) * 0.01f);
    return shares;
}();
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
__m128 pick(__m128 mask, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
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

void bound_row(Row& row) {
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
        pick(segment_lanes(),
             nearest_on_segments_squared(x.from_high, z.from_high, x.to_high, z.to_high), near_low);
    // The first point too, as a segment's end may come out a rounding further.
    row.nearest = std::sqrt(lowest(_mm_min_ps(_mm_min_ss(near_low, far_low), near_high)));
}

// The hip points as the hip bones carry them, in the clavicle's frame.
void skin_surface(const FitRecord& record, const ArmPushSide& side, const SideBones& posed,
                  const Frame& frame, Surface& surface) {
    std::array<BoneFrame, kHipBones + 3> bones;
    for (std::size_t j = 0; j < kHipBones; j += 4)
        bone_frames(posed, j, frame, bones);
    for (std::size_t r = 0; r < kHipRows; ++r) {
        Row& row = surface.rows[r];
        __m128 points[kHipRowPoints];
        for (std::size_t i = 0; i < kHipRowPoints; ++i) {
            const std::size_t p = kHipRowPoints * r + i;
            const HipPoint& point = record.hip_points[p];
            __m128 sum = _mm_setzero_ps();
            for (std::size_t k = 0; k < kHipPointWeights; ++k) {
                const HipPoint::Weight weight = point.weights[k];
                if (weight.percent == 0)
                    continue;
                const BoneFrame& bone = bones[weight.hip_bone];
                const Vec3& o = side.point_offsets[p][k];
                const __m128 carried =
                    _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(bone.axes[0], _mm_set1_ps(o.x)),
                                                     _mm_mul_ps(bone.axes[1], _mm_set1_ps(o.y))),
                                          _mm_mul_ps(bone.axes[2], _mm_set1_ps(o.z))),
                               bone.at);
                sum = _mm_add_ps(
                    sum, _mm_mul_ps(_mm_load_ps(kShares[weight.percent].lanes.data()), carried));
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
    }
    for (std::size_t r = 1; r < kHipRows; ++r) {
        const Row& before = surface.rows[r - 1];
        const Row& row = surface.rows[r];
        surface.pair_nearest[r] = std::min(before.nearest, row.nearest) - kSlack;
        surface.pair_farthest[r] = std::max(before.farthest, row.farthest) + kSlack;
    }
}

struct Crossing {
    float x, z;
    bool found;
};

// Where the row's loop crosses the depth, furthest out; none when it does not.
// The segments that reach the depth are found four at a time.
Crossing row_crossing(const Row& row, float depth) {
    if (depth < row.shallowest || depth > row.deepest)
        return {0, 0, false};
    const __m128 at = _mm_set1_ps(depth);
    const __m128 zero = _mm_setzero_ps();
    const __m128 low = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(row.y.data()), at),
                                  _mm_sub_ps(_mm_load_ps(row.y_next.data()), at));
    const __m128 high = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(row.y.data() + 4), at),
                                   _mm_sub_ps(_mm_load_ps(row.y_next.data() + 4), at));
    constexpr unsigned kSegments = (1u << (kHipRowPoints - 1)) - 1;
    unsigned reaching = ~static_cast<unsigned>(_mm_movemask_ps(_mm_cmpgt_ps(low, zero)) |
                                               _mm_movemask_ps(_mm_cmpgt_ps(high, zero)) << 4) &
                        kSegments;
    Crossing best{kNoCrossing, 0, true};
    for (; reaching != 0; reaching &= reaching - 1) {
        const std::size_t i = static_cast<std::size_t>(std::countr_zero(reaching)) + 1;
        const float ya = row.y[i - 1];
        const float run = row.y[i] - ya;
        const float t = std::fabs(run) <= kFlat ? 0.0f : (depth - ya) / run;
        const float x = row.x[i - 1] + t * (row.x[i] - row.x[i - 1]);
        if (x > best.x)
            best = {x, row.z[i - 1] + t * (row.z[i] - row.z[i - 1]), true};
    }
    best.found = best.x >= kSomeCrossing;
    return best;
}

struct SamplePush {
    float angle; // the least arm angle that keeps the sample off the surface
    float depth; // the surface's side between the rows it was found in
};

// The sample at X, an angle offset from the arm's, reach from the shoulder's
// axis: how far out its circle of radius thickness must swing for the gap to
// hold against the surface. Two rows' crossings at the sample's depth give a
// contour point where the reach lies between theirs; a pair of rows that can
// not hold the reach between them is not looked at.
std::optional<SamplePush> push_of_sample(const Surface& surface, const Vec3& sample, float reach,
                                         float offset, float thickness, float gap, float side) {
    // The pairs of rows (r - 1, r) that can hold the reach between them.
    std::array<std::size_t, kHipRows> pairs;
    std::size_t pair_count = 0;
    for (std::size_t r = 1; r < kHipRows; ++r)
        if (reach >= surface.pair_nearest[r] && reach <= surface.pair_farthest[r])
            pairs[pair_count++] = r;
    std::optional<SamplePush> best;
    if (pair_count == 0)
        return best;
    float most = kArmNotPushed;
    std::array<float, kLevels + 1> margins;
    margins.fill(std::numeric_limits<float>::quiet_NaN());
    for (int level = -kLevels; level <= kLevels; ++level) {
        const float shift = kLevelStep * static_cast<float>(level) * thickness;
        const float depth = sample.y + shift;
        // Each row's crossing at this depth, worked out once for both its pairs.
        std::array<Crossing, kHipRows> crossings;
        std::size_t crossed_up_to = 0; // rows below have their crossing
        auto crossing_of = [&](std::size_t r) -> const Crossing& {
            if (r >= crossed_up_to) {
                crossings[r] = row_crossing(surface.rows[r], depth);
                crossed_up_to = r + 1;
            }
            return crossings[r];
        };
        for (std::size_t c = 0; c < pair_count; ++c) {
            const std::size_t r = pairs[c];
            const Crossing& previous = crossing_of(r - 1);
            if (!previous.found)
                continue;
            const Crossing& crossing = crossing_of(r);
            if (!crossing.found)
                continue;
            const float r0 = radius(previous.x, previous.z);
            const float r1 = radius(crossing.x, crossing.z);
            if ((r1 - reach) * (r0 - reach) > 0)
                continue;
            const float u = std::fabs(r1 - r0) <= kFlat ? 0.0f : (reach - r0) / (r1 - r0);
            const Vec3 contour{previous.x + u * (crossing.x - previous.x), 0,
                               previous.z + u * (crossing.z - previous.z)};
            float& margin = margins[static_cast<std::size_t>(std::abs(level))];
            if (std::isnan(margin)) {
                const float half_width = std::sqrt(thickness * thickness - shift * shift);
                margin = fast_asin(std::clamp((half_width + gap) / reach, -1.0f, 1.0f)) *
                         kDegreesPerRadian;
            }
            const float angle = arm_angle(contour, side) + margin - offset;
            if (std::isfinite(angle) && angle > most) {
                most = angle;
                best = SamplePush{
                    angle,
                    (surface.rows[r - 1].y[kHipSidePoint] + surface.rows[r].y[kHipSidePoint]) / 2};
            }
        }
    }
    return best;
}

// The angle the side's arm asks for now; kArmNotPushed for none.
float side_target(const FitRecord& record, const ArmPushSide& side, const SideBones& posed,
                  float sign) {
    const Frame frame{rotation_of(posed.of(ArmBone::clavicle)),
                      translation_of(posed.of(ArmBone::upper_arm))};
    const Vec3 upper = frame.relative(translation_of(posed.of(ArmBone::forearm)));
    const Vec3 hand = frame.relative(translation_of(posed.of(ArmBone::hand)));
    const Vec3 lower = hand - upper;
    const float upper_length = length(upper);
    const float lower_length = length(lower);
    if (!(upper_length > kShortest && lower_length > kShortest))
        return kArmNotPushed;
    const float angle = arm_angle(upper, sign);
    const float raise =
        fast_asin(std::min(std::fabs(upper.y) / upper_length, 1.0f)) * kDegreesPerRadian;
    const float elbow =
        fast_acos(std::clamp(dot(upper, lower) / (upper_length * lower_length), -1.0f, 1.0f)) *
        kDegreesPerRadian;

    // The surface is skinned for the first sample far enough from the
    // shoulder's axis; an arm along it is not looked at further.
    Surface surface;
    bool skinned = false;
    float target = kArmNotPushed;
    for (int g = 0; g < kSamples; ++g) {
        const float along = kFirstSample + kSampleStep * static_cast<float>(g);
        const Vec3 sample = upper + lower * along;
        const float reach = radius(sample.x, sample.z);
        if (!(reach > kNearestSample))
            continue;
        if (!skinned)
            skin_surface(record, side, posed, frame, surface);
        skinned = true;
        const float thickness = kArmRadius - std::min(along, 1.0f) * kArmTaper;
        const std::optional<SamplePush> push =
            push_of_sample(surface, sample, reach, arm_angle(sample, sign) - angle, thickness,
                           record.arm_gap, sign);
        if (!push)
            continue;
        const float deep = clamp01((sample.y - push->depth + kDepthFade) / kDepthFade);
        const float bent_at = deep * kDeepBentElbow + kBentElbow;
        const float straight_at = deep * kDeepStraightElbow + kStraightElbow;
        const float straight = clamp01((bent_at - elbow) / (bent_at - straight_at));
        const float lowered = lowered_share(raise);
        const float value =
            std::max(std::min(push->angle, kMostPush) -
                         (1.0f - smooth_step(straight) * smooth_step(lowered)) * kFadedLess,
                     kLeastPush);
        target = std::max(target, value);
    }
    return target;
}

void soften(float& least, float target, float dt) {
    if (dt > kLongestStep || dt < 0) {
        least = target;
    } else if (target - kLongestJumpBehind > least) {
        least = target - kLongestJumpBehind;
    } else {
        const float time = target > least ? kOutTime : kBackTime;
        least += std::clamp((1.0f - std::exp(-dt / time)) * (target - least), -kFastestBack * dt,
                            kFastestOut * dt);
    }
}

} // namespace

void arm_push(const FitRecord& record, const PoseView& pose, FitState& state, std::int64_t now_us) {
    const bool stamped = state.arm_push_stamp_us != 0;
    const double since = static_cast<double>(now_us - state.arm_push_stamp_us) * kMicrosecond;
    if (stamped && since >= 0 && since < kSamePush)
        return;
    const float dt = stamped ? static_cast<float>(since) : kFirstStep;
    state.arm_push_stamp_us = now_us;

    constexpr std::array<float, 2> kSigns = {1.0f, -1.0f};
    for (std::size_t s = 0; s < record.arm_push.size(); ++s) {
        const ArmPushSide& side = record.arm_push[s];
        float target = kArmNotPushed;
        SideBones posed;
        if (usable(side, record, pose, posed))
            target = side_target(record, side, posed, kSigns[s]);
        else if (side.valid && dt <= kLongestStep)
            continue;
        soften(state.least_angle[s], target, dt);
    }
}

} // namespace ampleform
