// Bringing a ped's body to the values of its stage and back, with the
// bookkeeping that keeps the game's own values apart from the plug-in's.
// The game's setter is passed in, so this logic runs without the game too.
#pragma once

#include "peds/ped_record.h"
#include "stages/reference_bodies.h"

#include <functional>

namespace ampleform {

// One call of the game's body setter; false when it faulted.
using ControlSetter = std::function<bool(std::uintptr_t block, ControlId id, float value)>;

// A written control whose value is within this of the body value is in place.
inline constexpr float kSameWrittenValue = 1e-4f;

// The put-back check: learns the game's own values from the current ones and
// counts the game's overwrites of written values; true when the game changed
// the body since the last look.
bool check_game_writes(PedRecord& record, const ControlValues& current, double clock);

// Writes what differs from the body values, puts back the own value of every
// control the plug-in no longer holds.
void apply_body_values(PedRecord& record, std::uintptr_t block, const ControlValues& current,
                       const ControlValues& body_values, const ControlSetter& set_control);

// Puts the own values back on every control the plug-in wrote (when there is a
// block) and forgets what it wrote.
void give_body_back(PedRecord& record, std::uintptr_t block, const ControlSetter& set_control);

// Only the controls of the slider table's fat rows.
ControlValues fat_controls(const ControlValues& values);
// The mean of first minus second control over the fat rows the values hold.
float fat_index(const ControlValues& values);
// The game level whose own body has the fat index of the ped's own values,
// or -1 when none is close enough or the values hold no fat control.
int body_level_of(const ControlValues& own, const ReferenceBodies& reference);

} // namespace ampleform
