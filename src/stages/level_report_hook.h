// The game's stat routine, hooked through the thunk that leads to it, so
// that the plug-in hears every fat level the game sets and takes the night's
// decision at the moment the fitness script applies the change.
#pragma once

#include "base/shared_value.h"
#include "game/code_hook.h"
#include "stages/stage_model.h"

#include <cstdint>

namespace ampleform {

// The game's routine: owner hash, stat hash, new value, a 64-bit fourth
// argument passed on unchanged.
using StatRoutine = std::uint64_t (*)(std::uint32_t owner, std::uint32_t stat, std::uint32_t value,
                                      std::uint64_t fourth);

// Once per process on the first frame with a played ped; logs "fat level
// report hooked (game+%X)" or why the game's level can't be held at High.
// The night rules act on stages and follow enabled while the hook is in.
bool install_level_report_hook(StageModel& stages, const Shared<bool>& enabled);
bool level_report_hook_in_place();
// The tick's drain: learns the levels the game reported since the last one.
void take_level_reports(StageModel& stages);
// Teardown: the hook passes every report through from here on; the thunk's
// bytes go back unless another mod hooked it after us, and threads still
// inside are waited for.
HookRemoval remove_level_report_hook();

} // namespace ampleform
