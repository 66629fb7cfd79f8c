/*
 * Goes through the levels from kLow up and narrows the tolerance to each match's distance, so a
 * later level wins only when at least as close.
 */
#include "stages/body_check.h"

#include <cmath>

namespace ampleform {

int closest_level(float ped_index, const std::array<float, kLevelCount>& level_indexes) {
    float tolerance = 0.02f;
    int candidate = kUnknown;
    for (int level = kLow; level <= kMax; ++level) {
        const float distance = std::fabs(level_indexes[level] - ped_index);
        if (distance <= tolerance) {
            candidate = level;
            tolerance = distance;
        }
    }
    return candidate;
}

} // namespace ampleform
