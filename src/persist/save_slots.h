// The plug-in's save-slot tracking, acting on its stage records and its data
// folder: what start-up, the frame tick, the teardown and the Save row call.
// The file-open hook that feeds it is in save_watch.h.
#pragma once

#include "persist/save_slot_tracker.h"

#include <cstdint>
#include <string>

namespace ampleform {

SaveSlotTracker& save_slot_tracker();

// Start-up: the slots kept in saves.ini, for the stage records and the data
// folder given. Every other call here comes after it.
void load_save_slots(StageModel& stages, const std::string& data_folder);
// The tick, when a new played ped shows up (system milliseconds now).
void note_new_played_ped(std::uint64_t now_ms);
// The tick: true once after a slot was loaded, so the fitness records found
// for the world before it are forgotten.
bool take_slot_loaded();
// The teardown, after the save watch is removed: slots written while a load
// was pending are stored, and a saves.ini not yet written is tried once more.
void end_pending_load();
// The Save row: "none loaded yet" or "slot %d".
void save_row_text(char* buffer, unsigned capacity);

} // namespace ampleform
