// The main page's Game Record row: each character's fitness record as the
// watcher follows it, Lucia first.
#pragma once

#include "stages/record_watch.h"

#include <string>

namespace ampleform {

// For example "Lucia: High (+1 tonight), Jason: not found": the level taken
// from a followed record and its change tonight; "looking" or "not found"
// for a record not followed.
std::string game_record_line(const RecordWatch& watch);

// The row's text, from the process's watcher.
void game_record_text(char* buffer, unsigned capacity);

} // namespace ampleform
