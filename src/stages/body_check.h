// Telling the game's fat level from a body: the level whose own body has the
// fat index closest to the ped's, within 0.02.
#pragma once

#include "stages/stage_names.h"

#include <array>

namespace ampleform {

// The level whose index lies closest to ped_index within the tolerance, ties
// going to the higher level; -1 when none lies that close.
int closest_level(float ped_index, const std::array<float, kLevelCount>& level_indexes);

} // namespace ampleform
