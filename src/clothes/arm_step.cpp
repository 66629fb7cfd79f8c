/*
 * Makes two independent changes to one upper arm's transform: a turn away from the body and a
 * longer joint offset. arm_step clears the entry's flags, lets arm_turn decide on the turn, then
 * widens the joint. Each write stores the values before and after it in the entry, and a pose
 * job's buffer is offered the same pair.
 */
#include "clothes/arm_step.h"

#include "clothes/arm_turn.h"
#include "clothes/pose_view.h"

#include <cmath>

namespace ampleform {
namespace {

// Shorter upper arm joints are not a shoulder's.
constexpr float kShortestReach = 0.01f;

float least_angle(const FitRecord& record, const FitEntry& entry, bool push_active) {
    if (!push_active || record.state == nullptr)
        return kArmNotPushed;
    return record.state->least_angle[entry.side > 0 ? 0 : 1];
}

} // namespace

std::optional<Vec3> widened_joint(const Vec3& rest, float shoulder_width) {
    const float reach = length(rest);
    // NaN would pass the less-than test, so finiteness is checked on its own.
    if (!std::isfinite(reach) || reach < kShortestReach)
        return std::nullopt;
    // Lengthens the joint by shoulder_width without changing its direction: reach 0.2 and width
    // 0.05 give a factor of 1.25 and a length of 0.25.
    return rest * (shoulder_width / reach + 1);
}

bool arm_step(const FitRecord& record, FitEntry& entry, GameTransform& upper_arm,
              const GameTransform* forearm, bool push_active, FitCounters& counters,
              JobWrites* job) {
    entry.rotation_written = false;
    entry.translation_written = false;
    bool changed = false;
    if ((record.arms_out > 0 || push_active) && forearm != nullptr) {
        const Quat before = rotation_of(upper_arm);
        Quat rotation = before;
        if (arm_turn(rotation, rotation_of(*forearm), entry.side, record.arms_out,
                     least_angle(record, entry, push_active))) {
            set_rotation(upper_arm, rotation);
            entry.source_rotation = before;
            entry.written_rotation = rotation;
            entry.rotation_written = true;
            counters.turned.fetch_add(1, std::memory_order_relaxed);
            if (job != nullptr)
                job->take_turn(entry.bone, before, rotation);
            changed = true;
        }
    }
    const float width = record.shoulder_width;
    if (width != 0) {
        // Starts from the rest translation, not the current one, so running the step again on the
        // same transform doesn't add the width twice.
        if (const std::optional<Vec3> widened = widened_joint(entry.rest_translation, width)) {
            if (job != nullptr &&
                job->take_translation(entry.bone, translation_of(upper_arm), *widened))
                counters.arms_in_frame.fetch_add(1, std::memory_order_relaxed);
            entry.source_translation = translation_of(upper_arm);
            entry.written_translation = *widened;
            entry.translation_written = true;
            set_translation(upper_arm, *widened);
            changed = true;
        }
    }
    return changed;
}

} // namespace ampleform
