// The fat level as the game sets it: the night rules taken at that moment
// (on the game's thread, inside the level report hook), and the reports the
// tick learns the game's level from.
#pragma once

#include "base/bounded_ring.h"
#include "stages/night_queue.h"
#include "stages/record_watch.h"
#include "stages/stage_model.h"

#include <cstdint>

namespace ampleform {

inline constexpr std::uint32_t kFatLevelStat = 0x9C0E774C;
// The owner hash the game sets Jason's and Lucia's stats with.
inline constexpr PerCharacter<std::uint32_t> kStatOwner{{0x25350E5C, 0xB3634B85}};

// Each report: the value in the high 32 bits, the owner's hash in the low.
using LevelReportRing = BoundedRing<std::uint64_t, 64>;

std::uint64_t level_report(std::uint32_t owner, std::uint32_t value);

// The character whose stats the owner hash names; none for neither.
Character character_of_stat_owner(std::uint32_t owner);

// The level the game goes on with when it sets a character's fat level to
// value. While Enabled is on and the character's record is followed, the
// record tells whether this is the night's change; the night rules then may
// hold the level (written back into the record too) and queue what the stages
// get, holding it only while the queue has room. Any other call goes on with
// its own value.
std::uint32_t night_level(std::uint32_t owner, std::uint32_t value, StageModel& stages,
                          bool enabled, const RecordWatch& watch, NightQueue& nights);

// The tick's drain: every report of Jason's or Lucia's level 0..3, oldest
// first, is learnt; other owners and values are skipped.
void learn_reported_levels(LevelReportRing& reports, StageModel& stages);

} // namespace ampleform
