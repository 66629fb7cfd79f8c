// The fitness record watcher as the tick, the save-slot tracking and the
// teardown call it, with the game's memory and the search thread behind it.
#pragma once

#include "stages/record_watch.h"

namespace ampleform {

// Every frame, with the played character (none when neither is played):
// applies the night queue, takes finished search results, reads the records
// once a second and starts a search for a missing one. Nights and record
// changes follow the rules only while Enabled is on.
void watch_records(Character played, double clock, StageModel& stages, bool enabled);
// A save slot was loaded: both records are looked for again 8 seconds on.
void forget_records(double clock);
// The teardown's step for the search thread (see stop_search_thread).
void stop_record_search();

// Guarded copies to and from the game's memory.
RecordMemory& game_record_memory();

} // namespace ampleform
