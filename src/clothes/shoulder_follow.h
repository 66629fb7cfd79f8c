// How far a bone on a widened shoulder follows it: along its side's clavicle,
// by its share of the shoulder width, in its parent's frame as posed. The
// move step adds it to the bone's new translation.
#pragma once

#include "clothes/fit_math.h"
#include "clothes/pose_table.h"
#include "clothes/pose_view.h"

namespace ampleform {

// Nothing for an entry that follows nothing, a record that widens nothing,
// or follow bones the pose has no transforms for; each component only when
// it is finite and short.
Vec3 shoulder_follow(const FitRecord& record, const FitEntry& entry, const PoseView& pose);

} // namespace ampleform
