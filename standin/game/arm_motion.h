// How the stand-in's animation moves the arms of a body: each upper arm
// swung out from hanging (in across the hip for less than 0) and raised
// forward, each elbow bent, and over time a cycle of a body that stands with
// its arms hanging, swings them in against its hips and back, then raises
// them.
#pragma once

#include "skeleton_poses.h"

namespace standin {

// Degrees; the elbow bends the forearm in towards the body.
struct ArmSwing {
    float out = 0;
    float raise = 0;
    float elbow = 0;
};

// The turns of both arms' bones of the skeleton, the body carried by
// root_offset.
Motion arms_moved(const SkeletonView& view, const ArmSwing& left, const ArmSwing& right,
                  Float3 root_offset = {});

// The cycle at seconds from its start: hanging for the first 2 seconds, then
// swinging in by up to 30 degrees and back over 2, then raised forward by up
// to 80 and lowered over 2.
inline constexpr float kArmCycleSeconds = 6;
ArmSwing arm_swing_at(float seconds);

} // namespace standin
