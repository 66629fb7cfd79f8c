#include "clothes/arm_push.h"

#include "clothes/arm_frame.h"
#include "clothes/hip_points.h"

#include <algorithm>
#include <array>
#include <cmath>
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
constexpr float kRaisedFully = 75.0f;
constexpr float kRaiseFade = 40.0f;
constexpr float kMostPush = 55.0f;
constexpr float kFadedLess = 50.0f;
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

float radius(float x, float z) {
    return std::sqrt(x * x + z * z);
}

struct Frame {
    Quat clavicle;
    Vec3 shoulder;
    Vec3 relative(const Vec3& model) const { return unrotate(clavicle, model - shoulder); }
};

bool usable(const ArmPushSide& side, const FitRecord& record, const PoseView& pose) {
    if (!side.valid || record.hip_points == nullptr)
        return false;
    for (const std::int32_t bone : side.arm_bones)
        if (pose.model(bone) == nullptr)
            return false;
    for (const std::int32_t bone : side.hip_bones)
        if (bone >= 0 && pose.model(bone) == nullptr)
            return false;
    return true;
}

// The hip points as the hip bones carry them, in the clavicle's frame.
void skin_points(const FitRecord& record, const ArmPushSide& side, const PoseView& pose,
                 const Frame& frame, std::array<Vec3, kHipPoints>& points) {
    for (std::size_t p = 0; p < kHipPoints; ++p) {
        const HipPoint& point = record.hip_points[p];
        Vec3 at{0, 0, 0};
        for (std::size_t k = 0; k < kHipPointWeights; ++k) {
            const HipPoint::Weight weight = point.weights[k];
            if (weight.percent == 0)
                continue;
            const GameTransform& bone = *pose.model(side.hip_bones[weight.hip_bone]);
            const Vec3 carried =
                rotate(rotation_of(bone), scaled(scale_of(bone), side.point_offsets[p][k])) +
                translation_of(bone);
            at = at + carried * (weight.percent * 0.01f);
        }
        points[p] = frame.relative(at);
    }
}

struct Crossing {
    float x, z;
};

// Where the row's loop crosses the depth, furthest out; none when it does not.
std::optional<Crossing> row_crossing(const Vec3* row, float depth) {
    Crossing best{kNoCrossing, 0};
    for (std::size_t i = 1; i < kHipRowPoints; ++i) {
        const Vec3& a = row[i - 1];
        const Vec3& b = row[i];
        if ((a.y - depth) * (b.y - depth) > 0)
            continue;
        const float run = b.y - a.y;
        const float t = std::fabs(run) <= kFlat ? 0.0f : (depth - a.y) / run;
        const float x = a.x + t * (b.x - a.x);
        if (x > best.x)
            best = {x, a.z + t * (b.z - a.z)};
    }
    if (best.x < kSomeCrossing)
        return std::nullopt;
    return best;
}

struct SamplePush {
    float angle; // the least arm angle that keeps the sample off the surface
    float depth; // the surface's side between the rows it was found in
};

// The sample at X, an angle offset from the arm's: how far out its circle of
// radius thickness must swing for the gap to hold against the hip surface.
std::optional<SamplePush> push_of_sample(const std::array<Vec3, kHipPoints>& points,
                                         const Vec3& sample, float reach, float offset,
                                         float thickness, float gap, float side) {
    std::optional<SamplePush> best;
    float most = kArmNotPushed;
    for (int level = -kLevels; level <= kLevels; ++level) {
        const float shift = kLevelStep * static_cast<float>(level) * thickness;
        const float half_width = std::sqrt(thickness * thickness - shift * shift);
        const float depth = sample.y + shift;
        const float clearance = half_width + gap;
        std::optional<Crossing> previous;
        for (std::size_t r = 0; r < kHipRows; ++r) {
            const Vec3* row = &points[kHipRowPoints * r];
            const std::optional<Crossing> crossing = row_crossing(row, depth);
            if (crossing && previous) {
                const float r0 = radius(previous->x, previous->z);
                const float r1 = radius(crossing->x, crossing->z);
                if ((r1 - reach) * (r0 - reach) <= 0) {
                    const float u = std::fabs(r1 - r0) <= kFlat ? 0.0f : (reach - r0) / (r1 - r0);
                    const Vec3 contour{previous->x + u * (crossing->x - previous->x), 0,
                                       previous->z + u * (crossing->z - previous->z)};
                    const float angle =
                        arm_angle(contour, side) +
                        std::asin(std::clamp(clearance / reach, -1.0f, 1.0f)) * kDegreesPerRadian -
                        offset;
                    if (std::isfinite(angle) && angle > most) {
                        most = angle;
                        const Vec3& side_before = points[kHipRowPoints * (r - 1) + kHipSidePoint];
                        best = SamplePush{angle, (side_before.y + row[kHipSidePoint].y) / 2};
                    }
                }
            }
            previous = crossing;
        }
    }
    return best;
}

// The angle the side's arm asks for now; kArmNotPushed for none.
float side_target(const FitRecord& record, const ArmPushSide& side, const PoseView& pose,
                  float sign) {
    const Frame frame{rotation_of(*pose.model(side.bone(ArmBone::clavicle))),
                      translation_of(*pose.model(side.bone(ArmBone::upper_arm)))};
    const Vec3 upper = frame.relative(translation_of(*pose.model(side.bone(ArmBone::forearm))));
    const Vec3 hand = frame.relative(translation_of(*pose.model(side.bone(ArmBone::hand))));
    const Vec3 lower = hand - upper;
    const float upper_length = length(upper);
    const float lower_length = length(lower);
    if (!(upper_length > kShortest && lower_length > kShortest))
        return kArmNotPushed;
    const float angle = arm_angle(upper, sign);
    const float raise =
        std::asin(std::min(std::fabs(upper.y) / upper_length, 1.0f)) * kDegreesPerRadian;
    const float elbow =
        std::acos(std::clamp(dot(upper, lower) / (upper_length * lower_length), -1.0f, 1.0f)) *
        kDegreesPerRadian;

    std::array<Vec3, kHipPoints> points;
    skin_points(record, side, pose, frame, points);

    float target = kArmNotPushed;
    for (int g = 0; g < kSamples; ++g) {
        const float along = kFirstSample + kSampleStep * static_cast<float>(g);
        const Vec3 sample = upper + lower * along;
        const float reach = radius(sample.x, sample.z);
        if (!(reach > kNearestSample))
            continue;
        const float thickness = kArmRadius - std::min(along, 1.0f) * kArmTaper;
        const std::optional<SamplePush> push =
            push_of_sample(points, sample, reach, arm_angle(sample, sign) - angle, thickness,
                           record.arm_gap, sign);
        if (!push)
            continue;
        const float deep = clamp01((sample.y - push->depth + kDepthFade) / kDepthFade);
        const float bent_at = deep * kDeepBentElbow + kBentElbow;
        const float straight_at = deep * kDeepStraightElbow + kStraightElbow;
        const float straight = clamp01((bent_at - elbow) / (bent_at - straight_at));
        const float lowered = clamp01((kRaisedFully - raise) / kRaiseFade);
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
        if (usable(side, record, pose))
            target = side_target(record, side, pose, kSigns[s]);
        else if (side.valid && dt <= kLongestStep)
            continue;
        soften(state.least_angle[s], target, dt);
    }
}

} // namespace ampleform
