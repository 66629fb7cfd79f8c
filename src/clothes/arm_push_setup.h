// What a rebuild prepares for keeping a skeleton's arms off its hips: the
// gap, the character's hip surface, and for each side its arm bones, its hip
// bones and every hip point's offset from its bones at rest, so that the
// poses can carry the surface with the hip bones as the body moves.
#pragma once

#include "base/character.h"
#include "clothes/fit_entries.h"
#include "clothes/pose_table.h"

namespace ampleform {

// gap_cm: kArmGapOff for arms that are not pushed. A side lacking a hip bone
// the surface uses, or its rest frame, is not valid and never pushed; false
// when a side is not.
bool setup_arm_push(FitSkeleton& skeleton, FitRecord& record, float gap_cm, Character character);

} // namespace ampleform
