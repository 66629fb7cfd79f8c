// The pause menu's weight: whose page it is, told by the game's number, and
// the number the stage shows in its place.
#pragma once

#include "base/character.h"
#include "shapes/stage_weights.h"

#include <cstdint>

namespace ampleform {

// Lucia for 100 to 164 pounds, Jason for 165 to 290, nobody otherwise.
Character page_character(std::uint32_t pounds);

// The game's number times keep plus add, rounded half away from zero.
std::int32_t stage_weight(std::uint32_t pounds, WeightFactor factor);

} // namespace ampleform
