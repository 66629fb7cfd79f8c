// The night's decisions, queued by the level report hook on a game thread
// and applied by the tick: 16 entries; a full queue loses the newest entry.
#pragma once

#include "base/bounded_ring.h"
#include "stages/night_rules.h"

namespace ampleform {

using NightQueue = BoundedRing<NightEntry, 16>;

// The process's queue between the level report hook and the record watcher.
NightQueue& night_queue();

} // namespace ampleform
