// Who is played and where the game keeps its peds: the game's script natives
// through the bridge, and the game routines called directly under the guard.
// Natives are called only from the frame tick.
#pragma once

#include "base/character.h"

#include <cstdint>

namespace ampleform {

// A ped as the natives name it: two 64-bit words, low first; both 0 is none.
struct PedHandle {
    std::uint64_t low = 0;
    std::uint64_t high = 0;

    bool none() const { return low == 0 && high == 0; }
    bool operator==(const PedHandle&) const = default;
};

// The played character (none for neither, or no ped) and its handle.
Character find_played_character(double clock, PedHandle& played);
// The ped of a character's own handle, or none.
PedHandle character_ped(Character character);
// The ped's address in game memory, or 0; a fault switches the plug-in off.
std::uintptr_t ped_address(const PedHandle& handle);
// The game's entity lookup, or 0; a fault switches the plug-in off.
std::uintptr_t entity_lookup(std::uint32_t value);
// The ped's model pointer, 0 unless it reads and lies above kLowestPointer.
std::uintptr_t model_pointer(std::uintptr_t ped);
// The game's current time in seconds, as its 32 bits read signed.
std::int32_t game_time_seconds();

} // namespace ampleform
