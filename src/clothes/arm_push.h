// Keeping the arms off the hips on every pose: the hip surface carried by the
// hip bones as posed, each forearm sampled along its length against it, and
// the least angle each upper arm must be turned out to for the forearm and
// hand to keep the gap, eased over time into the skeleton's state.
#pragma once

#include "clothes/fit_state.h"
#include "clothes/pose_table.h"
#include "clothes/pose_view.h"

#include <cstdint>

namespace ampleform {

// pose: the model-space transforms as the game made them; now_us: the
// performance counter in microseconds. Several poses of one skeleton within
// 2 ms count as one push.
void arm_push(const FitRecord& record, const PoseView& pose, FitState& state, std::int64_t now_us);

} // namespace ampleform
