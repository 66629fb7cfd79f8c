// The body a shape gives a character at each of the fourteen stages: what the
// plug-in's stage body values make of a ped of that character.
#pragma once

#include "base/character.h"
#include "base/control_values.h"
#include "shapes/slider_catalogue.h"
#include "stages/stage_names.h"

#include <array>

namespace ampleform::tool {

// The values the game itself gives a ped of the character that the preview
// shapes: the character's own body, with the game's own body at High on the
// controls the game changes with the level (the game stays at High while
// stages are added on top).
ControlValues preview_own_values(Character character);

// The game level the preview's ped is at.
inline constexpr int kPreviewLevel = kHigh;

// For each stage, every control of the ped: its own value where the stage
// leaves it to the game, else the plug-in's value.
using StageBodies = std::array<ControlValues, kStageCount>;

StageBodies stage_bodies(Character character, const BodyShape& shape);

} // namespace ampleform::tool
