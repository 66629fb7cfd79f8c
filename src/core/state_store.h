// Moves the stage records to and from state.ini in the data folder.
#pragma once

#include "stages/stage_model.h"

#include <string>

namespace ampleform {

// Reads state.ini into the records; a missing file or key keeps the field.
void load_stage_state(StageModel& stages, const std::string& data_folder);
// Writes state.ini when the records changed since the last write; a file that
// cannot be written leaves them marked for the next attempt.
void save_stage_state(StageModel& stages, const std::string& data_folder);

} // namespace ampleform
