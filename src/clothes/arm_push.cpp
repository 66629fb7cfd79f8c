#include "clothes/arm_push.h"

#include "clothes/arm_frame.h"
#include "clothes/hip_points.h"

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

// A hip bone as posed, seen from the clavicle's frame: its scaled axes (the
// columns of m) and its joint, so that a point's offset is carried by one
// product.
struct BoneFrame {
    std::array<float, 9> m; // column by column
    Vec3 at;
};

BoneFrame bone_frame(const GameTransform& bone, const Frame& frame) {
    const Quat q = conjugate(frame.clavicle) * rotation_of(bone);
    const Vec3 s = scale_of(bone);
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    return {{(1 - 2 * (yy + zz)) * s.x, 2 * (xy + wz) * s.x, 2 * (xz - wy) * s.x,
             2 * (xy - wz) * s.y, (1 - 2 * (xx + zz)) * s.y, 2 * (yz + wx) * s.y,
             2 * (xz + wy) * s.z, 2 * (yz - wx) * s.z, (1 - 2 * (xx + yy)) * s.z},
            frame.relative(translation_of(bone))};
}

// One row of the surface in the clavicle's frame, with what bounds it: its
// depths, and how near to and far from the shoulder's axis (y) it comes.
struct Row {
    std::array<float, kHipRowPoints> x, y, z;
    float shallowest, deepest;
    float nearest, farthest;
};
using Surface = std::array<Row, kHipRows>;

// The squared distance from the axis to the segment from (ax, az) to (bx, bz).
float nearest_on_segment_squared(float ax, float az, float bx, float bz) {
    const float dx = bx - ax;
    const float dz = bz - az;
    const float span = dx * dx + dz * dz;
    const float t = span > 0 ? std::clamp(-(ax * dx + az * dz) / span, 0.0f, 1.0f) : 0.0f;
    return radius_squared(ax + t * dx, az + t * dz);
}

// The hip points as the hip bones carry them, in the clavicle's frame.
void skin_surface(const FitRecord& record, const ArmPushSide& side, const PoseView& pose,
                  const Frame& frame, Surface& surface) {
    std::array<BoneFrame, kHipBones> bones;
    for (std::size_t j = 0; j < kHipBones; ++j)
        if (side.hip_bones[j] >= 0)
            bones[j] = bone_frame(*pose.model(side.hip_bones[j]), frame);
    for (std::size_t r = 0; r < kHipRows; ++r) {
        Row& row = surface[r];
        for (std::size_t i = 0; i < kHipRowPoints; ++i) {
            const std::size_t p = kHipRowPoints * r + i;
            const HipPoint& point = record.hip_points[p];
            float x = 0, y = 0, z = 0;
            for (std::size_t k = 0; k < kHipPointWeights; ++k) {
                const HipPoint::Weight weight = point.weights[k];
                if (weight.percent == 0)
                    continue;
                const BoneFrame& bone = bones[weight.hip_bone];
                const Vec3& o = side.point_offsets[p][k];
                const float w = weight.percent * 0.01f;
                const std::array<float, 9>& m = bone.m;
                x += w * (m[0] * o.x + m[3] * o.y + m[6] * o.z + bone.at.x);
                y += w * (m[1] * o.x + m[4] * o.y + m[7] * o.z + bone.at.y);
                z += w * (m[2] * o.x + m[5] * o.y + m[8] * o.z + bone.at.z);
            }
            row.x[i] = x;
            row.y[i] = y;
            row.z[i] = z;
        }
        row.shallowest = *std::min_element(row.y.begin(), row.y.end());
        row.deepest = *std::max_element(row.y.begin(), row.y.end());
        // Squared, and one root each: the root keeps the order.
        float farthest = 0;
        float nearest = radius_squared(row.x[0], row.z[0]);
        for (std::size_t i = 0; i < kHipRowPoints; ++i)
            farthest = std::max(farthest, radius_squared(row.x[i], row.z[i]));
        for (std::size_t i = 1; i < kHipRowPoints; ++i)
            nearest = std::min(nearest, nearest_on_segment_squared(row.x[i - 1], row.z[i - 1],
                                                                   row.x[i], row.z[i]));
        row.farthest = std::sqrt(farthest);
        row.nearest = std::sqrt(nearest);
    }
}

struct Crossing {
    float x, z;
};

// Where the row's loop crosses the depth, furthest out; none when it does not.
std::optional<Crossing> row_crossing(const Row& row, float depth) {
    if (depth < row.shallowest || depth > row.deepest)
        return std::nullopt;
    Crossing best{kNoCrossing, 0};
    for (std::size_t i = 1; i < kHipRowPoints; ++i) {
        const float ya = row.y[i - 1];
        const float yb = row.y[i];
        if ((ya - depth) * (yb - depth) > 0)
            continue;
        const float run = yb - ya;
        const float t = std::fabs(run) <= kFlat ? 0.0f : (depth - ya) / run;
        const float x = row.x[i - 1] + t * (row.x[i] - row.x[i - 1]);
        if (x > best.x)
            best = {x, row.z[i - 1] + t * (row.z[i] - row.z[i - 1])};
    }
    if (best.x < kSomeCrossing)
        return std::nullopt;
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
    for (std::size_t r = 1; r < kHipRows; ++r) {
        const Row& before = surface[r - 1];
        const Row& row = surface[r];
        if (reach >= std::min(before.nearest, row.nearest) - kSlack &&
            reach <= std::max(before.farthest, row.farthest) + kSlack)
            pairs[pair_count++] = r;
    }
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
        std::array<std::optional<Crossing>, kHipRows> crossings;
        std::size_t crossed_up_to = 0; // rows below have their crossing
        auto crossing_of = [&](std::size_t r) -> const std::optional<Crossing>& {
            if (r >= crossed_up_to) {
                crossings[r] = row_crossing(surface[r], depth);
                crossed_up_to = r + 1;
            }
            return crossings[r];
        };
        for (std::size_t c = 0; c < pair_count; ++c) {
            const std::size_t r = pairs[c];
            const std::optional<Crossing>& previous = crossing_of(r - 1);
            if (!previous)
                continue;
            const std::optional<Crossing>& crossing = crossing_of(r);
            if (!crossing)
                continue;
            const float r0 = radius(previous->x, previous->z);
            const float r1 = radius(crossing->x, crossing->z);
            if ((r1 - reach) * (r0 - reach) > 0)
                continue;
            const float u = std::fabs(r1 - r0) <= kFlat ? 0.0f : (reach - r0) / (r1 - r0);
            const Vec3 contour{previous->x + u * (crossing->x - previous->x), 0,
                               previous->z + u * (crossing->z - previous->z)};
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
                    angle, (surface[r - 1].y[kHipSidePoint] + surface[r].y[kHipSidePoint]) / 2};
            }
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
            skin_surface(record, side, pose, frame, surface);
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
        if (usable(side, record, pose))
            target = side_target(record, side, pose, kSigns[s]);
        else if (side.valid && dt <= kLongestStep)
            continue;
        soften(state.least_angle[s], target, dt);
    }
}

} // namespace ampleform
