// The game's own body of each character at each of its four fat levels, as the
// values of the 24 body controls the game changes with the level.
#pragma once

#include "base/control_values.h"
#include "stages/stage_names.h"

#include <array>

namespace ampleform {

using ReferenceBodies = std::array<ControlValues, kLevelCount>;

ReferenceBodies reference_bodies_of(Character character);

} // namespace ampleform
