#include "clothes/arm_push.h"

#include "clothes/arm_frame.h"
#include "clothes/arm_push_lanes.h"
#include "clothes/arm_push_surface.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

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

float clamp01(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}

float radius_squared(float x, float z) {
    return x * x + z * z;
}

float radius(float x, float z) {
    return std::sqrt(radius_squared(x, z));
}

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

struct SamplePush {
    float angle; // the least arm angle that keeps the sample off the surface
    float depth; // the surface's side between the rows it was found in
};

// The sample's depths, one a lane: kLevels each way from its own, and the
// last three lanes none.
constexpr std::size_t kDepths = 2 * kLevels + 1;
constexpr std::size_t kDepthLanes = 8;
static_assert(kDepths <= kDepthLanes);

// A row's crossings at each of the sample's depths, lane by lane; a lane that
// is not crossed is not found.
struct RowCrossings {
    alignas(16) std::array<float, kDepthLanes> x, z, found;
};

// The sample at X, an angle offset from the arm's, reach from the shoulder's
// axis: how far out its circle of radius thickness must swing for the gap to
// hold against the surface. Two rows' crossings at one of the sample's depths
// give a contour point where the reach lies between theirs; a pair of rows
// that can not hold the reach between them is not looked at. The depths go
// through the pairs four at a time, and the best is the first greatest angle
// by depth, then pair.
std::optional<SamplePush> push_of_sample(const HipSurface& surface, const Vec3& sample, float reach,
                                         float offset, float thickness, float gap, float side) {
    // The pairs of rows (r - 1, r) that can hold the reach between them, a
    // bit each at r, four bounds at a time, and the rows they use.
    static_assert(kHipRows == 9, "the pairs' bounds are two registers");
    const __m128 at = _mm_set1_ps(reach);
    const auto holding = [&](std::size_t r) {
        const __m128 holds =
            _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(surface.pair_nearest.data() + r), at),
                       _mm_cmple_ps(at, _mm_loadu_ps(surface.pair_farthest.data() + r)));
        return static_cast<unsigned>(_mm_movemask_ps(holds)) << r;
    };
    const unsigned held = holding(1) | holding(5);
    std::optional<SamplePush> best;
    if (held == 0)
        return best;
    std::array<std::size_t, kHipRows> pairs;
    std::size_t pair_count = 0;
    for (unsigned left = held; left != 0; left &= left - 1)
        pairs[pair_count++] = static_cast<std::size_t>(std::countr_zero(left));
    alignas(16) std::array<float, kDepthLanes> shifts{}, depths{};
    for (std::size_t d = 0; d < kDepths; ++d) {
        shifts[d] = kLevelStep * static_cast<float>(static_cast<int>(d) - kLevels) * thickness;
        depths[d] = sample.y + shifts[d];
    }
    std::array<RowCrossings, kHipRows> crossings;
    for (unsigned used = held | held >> 1; used != 0; used &= used - 1) {
        const std::size_t r = static_cast<std::size_t>(std::countr_zero(used));
        RowCrossings& row = crossings[r];
        row.x.fill(0);
        row.z.fill(0);
        row.found.fill(0);
        for (std::size_t d = 0; d < kDepths; ++d) {
            const RowCrossing crossing = row_crossing(surface.rows[r], depths[d]);
            row.x[d] = crossing.x;
            row.z[d] = crossing.z;
            row.found[d] = std::bit_cast<float>(crossing.found ? ~0u : 0u);
        }
    }
    // The margin each depth's half width and the gap ask for, worked out for
    // the first four; the last depth's is the first's, as it lies as far the
    // other way.
    static_assert(kDepths == 5);
    const Lanes shift = _mm_load_ps(shifts.data());
    const Lanes clearance = (sqrt_of(Lanes(thickness) * thickness - shift * shift) + gap) / reach;
    const Lanes first_margins =
        asin_of(pick(clearance > 1.0f, 1.0f, pick(Lanes(-1.0f) > clearance, -1.0f, clearance))) *
        kDegreesPerRadian;
    // Each pair's angle at each depth; none where it meets nothing.
    std::array<std::array<float, kDepthLanes>, kHipRows> angles;
    for (std::size_t half = 0; half < kDepthLanes; half += 4) {
        const auto lanes = [half](const std::array<float, kDepthLanes>& values) {
            return Lanes(_mm_load_ps(values.data() + half));
        };
        const Lanes margin =
            half == 0 ? first_margins : _mm_shuffle_ps(first_margins.v, first_margins.v, 0);
        for (std::size_t c = 0; c < pair_count; ++c) {
            const RowCrossings& previous = crossings[pairs[c] - 1];
            const RowCrossings& crossing = crossings[pairs[c]];
            const Lanes x0 = lanes(previous.x), z0 = lanes(previous.z);
            const Lanes x1 = lanes(crossing.x), z1 = lanes(crossing.z);
            const Lanes r0 = sqrt_of(x0 * x0 + z0 * z0);
            const Lanes r1 = sqrt_of(x1 * x1 + z1 * z1);
            const Lanes run = r1 - r0;
            const Lanes u = pick(abs_of(run) <= kFlatRun, 0.0f, (reach - r0) / run);
            const Lanes contour_x = x0 + u * (x1 - x0);
            const Lanes contour_z = z0 + u * (z1 - z0);
            const Lanes angle =
                atan2_of(contour_x, side * contour_z) * kDegreesPerRadian + margin - offset;
            const LaneMask meets =
                LaneMask{lanes(previous.found).v} & LaneMask{lanes(crossing.found).v} &
                not_greater((r1 - reach) * (r0 - reach), 0.0f) & is_finite(angle);
            _mm_store_ps(angles[c].data() + half,
                         pick(meets, angle, -std::numeric_limits<float>::infinity()).v);
        }
    }
    float most = kArmNotPushed;
    std::size_t best_pair = 0;
    for (std::size_t d = 0; d < kDepths; ++d)
        for (std::size_t c = 0; c < pair_count; ++c)
            if (angles[c][d] > most) {
                most = angles[c][d];
                best_pair = pairs[c];
            }
    if (best_pair != 0)
        best = SamplePush{most, (surface.rows[best_pair - 1].y[kHipSidePoint] +
                                 surface.rows[best_pair].y[kHipSidePoint]) /
                                    2};
    return best;
}

// The angle the side's arm asks for now; kArmNotPushed for none.
float side_target(const FitRecord& record, const ArmPushSide& side, const SideBones& posed,
                  float sign) {
    const ClavicleFrame frame{rotation_of(posed.of(ArmBone::clavicle)),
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

    // The samples far enough from the shoulder's axis; an arm along it is
    // not looked at further. The surface is skinned as far as the farthest
    // of them reaches.
    std::array<Vec3, kSamples> samples;
    std::array<float, kSamples> reaches;
    float farthest_reach = 0;
    bool any = false;
    for (int g = 0; g < kSamples; ++g) {
        const std::size_t at = static_cast<std::size_t>(g);
        samples[at] = upper + lower * (kFirstSample + kSampleStep * static_cast<float>(g));
        reaches[at] = radius(samples[at].x, samples[at].z);
        if (reaches[at] > kNearestSample) {
            farthest_reach = std::max(farthest_reach, reaches[at]);
            any = true;
        }
    }
    float target = kArmNotPushed;
    if (!any)
        return target;
    HipSurface surface;
    skin_hip_surface(side, posed.hip, frame, surface, farthest_reach);
    for (int g = 0; g < kSamples; ++g) {
        const float along = kFirstSample + kSampleStep * static_cast<float>(g);
        const Vec3& sample = samples[static_cast<std::size_t>(g)];
        const float reach = reaches[static_cast<std::size_t>(g)];
        if (!(reach > kNearestSample))
            continue;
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
