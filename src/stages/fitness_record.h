// The fitness script's record of one character as the game keeps it in
// memory (its words are layout.h's): how it is recognised by its shape, when a
// known one still counts as the one found, and which level the plug-in takes
// from it.
#pragma once

#include "game/layout.h"
#include "stages/stage_names.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ampleform {

// An index this high says the change tonight comes from today's fitness
// script; below it the index is level + 4 x muscle.
inline constexpr std::uint32_t kScriptIndex = 16;
inline constexpr std::uint32_t kHighestIndex = 20;
inline constexpr std::uint32_t kHighestMuscle = 4;

// The time stamps a record may carry when a search starts.
struct SearchWindow {
    std::uint32_t lowest = 0;
    std::uint32_t highest = 0;
};

// From 60 days before the game's time to one day after it; none while the
// game's time is below 1,000,000,000 (the game has not set its clock yet).
std::optional<SearchWindow> search_window_at(std::int32_t game_time);

// The character whose record carries this identity; none for neither.
Character character_of_identity(std::uint32_t identity);

// Whether the 14 words from an identity word on are a record's, time stamp
// within the window included. words must hold 14 readable u32.
bool has_record_shape(const std::uint32_t* words, const SearchWindow& window);

// What a read of a known record copies, in memory order from 8 bytes before
// its identity word: the header and the six words through the muscle level.
struct RecordRead {
    std::uint64_t header = 0;
    std::uint32_t identity = 0;
    std::uint32_t index = 0;
    std::uint32_t level = 0;
    std::int32_t change = 0;
    std::uint32_t value = 0;
    std::uint32_t muscle = 0;
};
static_assert(sizeof(RecordRead) == kRecordHeaderSize + 6 * sizeof(std::uint32_t));

// A known record still counts as the one found: its header is the one kept,
// its identity the character's and its level, muscle, index and change in range.
bool still_the_record(const RecordRead& read, Character character, std::uint64_t kept_header);

// The level the plug-in takes from a record: a gain or a loss to Low is taken
// in advance; a loss from High or Max is not (the night may hold the level).
int taken_level(int level, int change);

// The index a record carries without a change from today's script.
std::uint32_t settled_index(int level, int muscle);

} // namespace ampleform
