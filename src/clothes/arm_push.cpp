#include "clothes/arm_push.h"

#include "clothes/arm_frame.h"
#include "clothes/arm_push_surface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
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

// The sample at X, an angle offset from the arm's, reach from the shoulder's
// axis: how far out its circle of radius thickness must swing for the gap to
// hold against the surface. Two rows' crossings at the sample's depth give a
// contour point where the reach lies between theirs; a pair of rows that can
// not hold the reach between them is not looked at.
std::optional<SamplePush> push_of_sample(const HipSurface& surface, const Vec3& sample, float reach,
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
        std::array<RowCrossing, kHipRows> crossings;
        std::size_t crossed_up_to = 0; // rows below have their crossing
        auto crossing_of = [&](std::size_t r) -> const RowCrossing& {
            if (r >= crossed_up_to) {
                crossings[r] = row_crossing(surface.rows[r], depth);
                crossed_up_to = r + 1;
            }
            return crossings[r];
        };
        for (std::size_t c = 0; c < pair_count; ++c) {
            const std::size_t r = pairs[c];
            const RowCrossing& previous = crossing_of(r - 1);
            if (!previous.found)
                continue;
            const RowCrossing& crossing = crossing_of(r);
            if (!crossing.found)
                continue;
            const float r0 = radius(previous.x, previous.z);
            const float r1 = radius(crossing.x, crossing.z);
            if ((r1 - reach) * (r0 - reach) > 0)
                continue;
            const float u = std::fabs(r1 - r0) <= kFlatRun ? 0.0f : (reach - r0) / (r1 - r0);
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
