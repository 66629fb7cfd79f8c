// Recognising a body that already carries the plug-in's values: after a
// character switch back to a ped shaped before, or after the plug-in was
// loaded again while the game ran on.
#pragma once

#include "peds/ped_record.h"
#include "stages/stage_model.h"

#include <deque>

namespace ampleform {

// For a record whose own values are still empty: takes over a past record of
// the same body, or works out the game's own values from a body that matches
// the character's stage; true when the body is the plug-in's.
bool adopt_body(PedRecord& record, std::deque<PedRecord>& past, Character character,
                const StageModel& stages, const ControlValues& current);

} // namespace ampleform
