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

bool arm_step(const FitRecord& record, const FitEntry& entry, GameTransform& upper_arm,
              const GameTransform* forearm, bool push_active, FitCounters& counters) {
    bool changed = false;
    if ((record.arms_out > 0 || push_active) && forearm != nullptr) {
        Quat rotation = rotation_of(upper_arm);
        if (arm_turn(rotation, rotation_of(*forearm), entry.side, record.arms_out,
                     least_angle(record, entry, push_active))) {
            set_rotation(upper_arm, rotation);
            counters.turned.fetch_add(1, std::memory_order_relaxed);
            changed = true;
        }
    }
    const float width = record.shoulder_width;
    if (width != 0) {
        const float reach = length(entry.rest_translation);
        if (std::isfinite(reach) && reach >= kShortestReach) {
            set_translation(upper_arm, entry.rest_translation * (width / reach + 1));
            changed = true;
        }
    }
    return changed;
}

} // namespace ampleform
