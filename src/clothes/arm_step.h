// The arm step of an upper arm's entry, run by the pose hook on the upper
// arm's local transform as the game posed it: the arm turned out from the
// body (arms out, and the hips' push while it is active), and the joint moved
// out by the shoulder width.
#pragma once

#include "clothes/job_buffer.h"
#include "clothes/pose_table.h"
#include "game/layout.h"

#include <optional>

namespace ampleform {

// The upper arm's joint moved out by the shoulder width along its rest
// direction; none for a joint too short to be a shoulder's.
std::optional<Vec3> widened_joint(const Vec3& rest, float shoulder_width);

// forearm: the forearm's local transform, null when the pose has none (the
// arm is then not turned). push_active: the arm push ran for this pose, so
// the state's least angles hold. job: the buffer of the pose job the pose was
// computed for, which takes the arm too where it still holds the pose's (null
// for none). The entry and job keep what the game gave and what the step
// wrote, so that a fault later in the pose can put the game's back. True
// when it changed the upper arm.
bool arm_step(const FitRecord& record, FitEntry& entry, GameTransform& upper_arm,
              const GameTransform* forearm, bool push_active, FitCounters& counters,
              JobWrites* job = nullptr);

} // namespace ampleform
