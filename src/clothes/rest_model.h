// Where a bone sits in the skeleton's bind pose in model space: its rest
// rotation and translation composed down the chain of its parents. The arms'
// push works out the hip surface from the hip bones' rest frames.
#pragma once

#include "clothes/fit_entries.h"
#include "clothes/fit_math.h"

#include <cstdint>
#include <optional>

namespace ampleform {

struct RestModel {
    Quat rotation;
    Vec3 position;
};

// None when a record on the chain can't be read or is not finite, or the
// chain runs deeper than any skeleton's (a loop in the parents). Scales are
// left out: the bind pose has none worth counting.
std::optional<RestModel> rest_model_transform(FitSkeleton& skeleton, std::int32_t bone,
                                              int depth = 0);

} // namespace ampleform
