// The entries a rebuild makes for the shoulders and arms of a skeleton whose
// body widens the shoulders or turns or pushes the arms: one arm entry per
// upper arm, and the follow of the shoulder's skin bones and of the
// garments' shoulder bones, which move out with the widened shoulder.
#pragma once

#include "clothes/fit_entries.h"
#include "clothes/pose_table.h"

namespace ampleform {

// The left then the right upper arm's entry, each only when the skeleton has
// the bone and its rest translation reaches out from the clavicle (x not 0).
void make_arm_entries(FitRecord& record, FitSkeleton& skeleton);

// Each shoulder skin bone, and each garment bone that ends as a shoulder's,
// follows its side's clavicle by its share of the shoulder width: set on the
// bone's first move entry, else on a new entry that moves it by nothing else.
// A bone without its parent or clavicle, or without a finite rest transform,
// gets no follow.
void make_shoulder_entries(FitSkeleton& skeleton, FitRecord& record);

} // namespace ampleform
