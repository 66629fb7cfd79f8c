// The Fitness app's body line naming the played character's stage, through
// the game's text lookup found by its code. Tick's thread only.
#pragma once

#include "base/switches.h"
#include "stages/stage_model.h"

namespace ampleform {

// The tick's step, every frame with a played ped: at most once a second it
// points the line at the stage's, or back at the game's own line while the
// stage names or Enabled are off or the stage isn't known.
void fitness_names_step(Character played, double clock, const StageModel& stages,
                        const Switches& switches);
// The game's own line back, when the lookup was found and the line was seen.
// Calls the game: the tick's thread only.
void undo_fitness_text();

} // namespace ampleform
