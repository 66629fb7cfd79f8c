// The stall fallback of the process, as the game holds what it reads: the
// ped pool, the game's entity registries and the bodies' value arrays, all
// through guarded reads and writes.
#pragma once

#include "peds/stall_fallback.h"

#include <cstdint>

namespace ampleform {

StallFallback& stall_fallback();

// The pose hook's stall check, on the game's thread that posed.
void stall_fallback_due();

// The entity of a 32-bit entity value found in the game's registries, as
// the game's lookup routine would give it, without calling it; 0 when any
// read fails or meets a marker.
std::uintptr_t lookup_entity_in_tables(std::uint32_t value);

} // namespace ampleform
