// The night's decisions, queued by the level report hook on a game thread
// and applied by the tick: 16 entries. The hook takes an entry's slot before
// it holds the game's level, so with the queue full the night goes on as the
// game has it and nothing is lost but the newest entry.
#pragma once

#include "base/bounded_ring.h"
#include "stages/night_rules.h"

namespace ampleform {

using NightQueue = BoundedRing<NightEntry, 16>;

// The process's queue between the level report hook and the record watcher.
NightQueue& night_queue();

} // namespace ampleform
