// A ped's body control block in game memory: finding it, reading the controls
// the plug-in knows, and writing one through the game's own setter.
#pragma once

#include "base/control_values.h"
#include "peds/body_writes.h"
#include "peds/numbered_controls.h"

#include <cstdint>

namespace ampleform {

// The block reached from the ped through the game's component tables, or 0.
std::uintptr_t find_body_block(std::uintptr_t ped);
// The same from the ped's entity on, or 0; no game code is called.
std::uintptr_t body_block_of_entity(std::uintptr_t entity);
// The slider table's float controls the block holds with finite values; true
// when there is at least one.
bool read_controls(std::uintptr_t block, ControlValues& values);
// The same by the controls' numbers, with where each value lies; allocates
// nothing.
bool read_numbered_controls(std::uintptr_t block, NumberedControls& controls);
// One call of the game's setter, marked as the plug-in's own so the setter
// hook lets it through; false when the call faulted.
bool set_control(std::uintptr_t block, ControlId id, float value);
// set_control as the body bookkeeping takes it.
const ControlSetter& game_control_setter();

} // namespace ampleform
