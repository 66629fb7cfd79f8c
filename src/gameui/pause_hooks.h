// The game's pause menu, hooked at its two routines: the page weight routine,
// whose page tells whose weight it shows and gets the stage's weight while
// the routine runs, and the row routine, whose Body Fat row is pointed at a
// game text that holds the stage's name.
#pragma once

#include "base/switches.h"
#include "game/code_hook.h"
#include "stages/stage_model.h"

namespace ampleform {

// Once per process on the first bound frame: the row hook, then the weight
// hook, each unless in place, each logging its own line when it can't be
// hooked. The hooks read the stages and switches named here.
void install_pause_hooks(const StageModel& stages, const Switches& switches);

// The tick's step: logs the page weights seen and the rows named, and gives
// the rows back 5 seconds after the last was named.
void pause_menu_step(double clock);
// Every row text that shows a stage now goes back to the game's text. Calls
// the game: the tick's thread only.
void give_row_texts_back();

// Teardown: each hook passes the game's calls through from here on, the
// game's bytes go back unless another mod hooked the routine after us, and
// threads still inside are waited for.
HookRemoval remove_pause_weight_hook();
HookRemoval remove_pause_row_hook();

} // namespace ampleform
