#include "clothes/belly_swing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ampleform {
namespace {

constexpr float kMicrosecondsASecond = 1e6f;
// Steps within this share of the one before are eased towards it, so that
// frame-time jitter does not shake the spring.
constexpr float kStepEasing = 0.2f;
// The upper belly is the lighter and swings a little quicker.
constexpr std::array<float, kBellyPoints> kPointFrequency = {1.2f, 1.0f};
// A lag this small needs no limit.
constexpr float kNoSwing = 1e-6f;
// A follow bone's parent scaled down to this on an axis carries no swing on it.
constexpr float kLeastParentScale = 0.05f;
// A follow bone is never moved this many metres or more on an axis at once.
constexpr float kLongestWrite = 0.3f;

// The step in seconds the spring takes elapsed seconds after its last
// advance; 0 to start again at rest: the first advance, the clock gone back
// or a long pause.
float next_step(FitState& state, bool stamped, float elapsed) {
    if (!stamped || !(elapsed > 0) || elapsed > kBellyLongestPause)
        return 0;
    float step = std::fmin(elapsed, kBellyLongestStep);
    const float previous = state.belly_step;
    if (previous > 0 && step >= 0.5f * previous && step <= 2 * previous)
        step = previous + (step - previous) * kStepEasing;
    return step;
}

void integrate(BellyPointState& point, const Vec3& target, float stiffness, float damping,
               float step) {
    const int substeps = std::max(1, static_cast<int>(std::ceil(step * kBellySubstepsPerSecond)));
    const float h = step / static_cast<float>(substeps);
    if (!(h > 0))
        return;
    for (int i = 0; i < substeps; ++i) {
        const Vec3 pull = (target - point.position) * stiffness - point.velocity * damping;
        point.velocity = point.velocity + pull * h;
        point.position = point.position + point.velocity * h;
    }
}

// The lag behind the target, bending off towards the soft limit; zero (and
// the point stopped) when it is not finite.
Vec3 limited_lag(BellyPointState& point, const Vec3& target) {
    const Vec3 lag = point.position - target;
    const float size = length(lag);
    if (!std::isfinite(size)) {
        point.moving = false;
        return {};
    }
    if (size <= kNoSwing)
        return lag;
    return lag * (kBellySoftLimit * std::tanh(size / kBellySoftLimit) / size);
}

// The swing offset in the parent's frame: turned back by its rotation and
// divided by its scale, axis by axis.
Vec3 in_parent_frame(const Vec3& swing, const GameTransform& parent) {
    const Vec3 turned = unrotate(rotation_of(parent), swing);
    const Vec3 scale = scale_of(parent);
    const auto divide = [](float value, float by) {
        return std::fabs(by) > kLeastParentScale ? value / by : 0.0f;
    };
    return {divide(turned.x, scale.x), divide(turned.y, scale.y), divide(turned.z, scale.z)};
}

// A move the swing may make: finite and short of kLongestWrite on each axis.
bool within_reach(const Vec3& move) {
    return std::fabs(move.x) < kLongestWrite && std::fabs(move.y) < kLongestWrite &&
           std::fabs(move.z) < kLongestWrite;
}

BellyTargets targets_of(const FitRecord& record, const PoseView& pose) {
    BellyTargets targets;
    for (std::size_t k = 0; k < kBellyPoints; ++k) {
        const GameTransform* local = pose.local(record.belly_bones[k]);
        const GameTransform* parent = pose.model(record.belly_bones[k + kBellyPoints]);
        if (local == nullptr || parent == nullptr)
            continue;
        targets.at[k] =
            translation_of(*parent) +
            rotate(rotation_of(*parent), scaled(translation_of(*local), scale_of(*parent)));
        targets.found[k] = true;
    }
    return targets;
}

} // namespace

void belly_spring(FitState& state, const BellyTargets& targets, float amount, float frequency,
                  float damping_ratio, std::int64_t now_us) {
    const bool stamped = state.belly_stamp_us != 0;
    const std::int64_t elapsed_us = now_us - state.belly_stamp_us;
    if (stamped && elapsed_us >= 0 && elapsed_us < kBellyLeastStepUs)
        return;
    state.belly_stamp_us = now_us;
    const float step =
        next_step(state, stamped, static_cast<float>(elapsed_us) / kMicrosecondsASecond);
    const bool restart = step == 0;
    state.belly_step = step;

    for (std::size_t k = 0; k < kBellyPoints; ++k) {
        BellyPointState& point = state.belly[k];
        const Vec3& target = targets.at[k];
        if (!targets.found[k] || !is_finite(target)) {
            point.moving = false;
            point.displacement = {};
            continue;
        }
        const Vec3 off = point.position - target;
        if (restart || !point.moving || !(dot(off, off) < kBellyJump * kBellyJump)) {
            point.position = target;
            point.velocity = {};
            point.moving = true;
        }
        const float omega = frequency * 2 * std::numbers::pi_v<float> * kPointFrequency[k];
        integrate(point, target, omega * omega, 2 * damping_ratio * omega, step);
        point.displacement = limited_lag(point, target) * amount;
    }
}

void belly_restore(FitRecord& record, const PoseView& pose) {
    for (BellyFollowEntry& entry : record.belly_follow_in_use()) {
        if (!entry.written)
            continue;
        if (GameTransform* local = pose.local(entry.bone);
            local != nullptr && translation_of(*local) == entry.written_translation)
            set_translation(*local, entry.saved_translation);
    }
}

bool belly_step(FitRecord& record, const PoseView& pose, FitState& state, std::int64_t now_us,
                std::atomic<float>& swing_counter) {
    belly_spring(state, targets_of(record, pose), record.belly_amount, record.spring_frequency,
                 record.damping_ratio, now_us);
    const Vec3& upper = state.point(BellyPoint::upper).displacement;
    const Vec3& lower = state.point(BellyPoint::lower).displacement;
    bool changed = false;
    for (BellyFollowEntry& entry : record.belly_follow_in_use()) {
        GameTransform* local = pose.local(entry.bone);
        const GameTransform* parent = pose.model(entry.parent);
        if (local == nullptr || parent == nullptr)
            continue;
        const Vec3 swing = (lower * entry.blend + upper * (1 - entry.blend)) * entry.weight;
        const Vec3 was = translation_of(*local);
        const Vec3 moved = was + in_parent_frame(swing, *parent);
        if (!is_finite(moved) || !within_reach(moved - was))
            continue;
        entry.saved_translation = was;
        set_translation(*local, moved);
        entry.written_translation = moved;
        entry.written = true;
        changed = true;
    }
    const float swing = std::fmax(length(upper), length(lower));
    if (swing > swing_counter.load(std::memory_order_relaxed))
        swing_counter.store(swing, std::memory_order_relaxed);
    return changed;
}

} // namespace ampleform
