// The weight the pause menu shows at each stage: the game's own number times
// a keep factor plus an added weight, growing towards the weight set for Max.
#pragma once

#include "base/character.h"
#include "base/switches.h"

namespace ampleform {

struct WeightFactor {
    float keep = 1;
    float add = 0;
};

// Works both characters' factors out again from their bodies at Max and
// raises the change counter. Each factor is stored atomically on its own.
void update_stage_weight_factors(Switches& switches);
// Safe on any thread; keep 1 and add 0 outside the characters and stages.
WeightFactor stage_weight_factor(Character character, int stage);

} // namespace ampleform
