// The arm step of an upper arm's entry, run by the pose hook on the upper
// arm's local transform as the game posed it: the arm turned out from the
// body (arms out, and the hips' push while it is active), and the joint moved
// out by the shoulder width.
#pragma once

#include "clothes/pose_table.h"
#include "game/layout.h"

namespace ampleform {

// forearm: the forearm's local transform, null when the pose has none (the
// arm is then not turned). push_active: the arm push ran for this pose, so
// the state's least angles hold. True when it changed the upper arm.
bool arm_step(const FitRecord& record, const FitEntry& entry, GameTransform& upper_arm,
              const GameTransform* forearm, bool push_active, FitCounters& counters);

} // namespace ampleform
