// The texts the plug-in makes for the game, one per stage in entries of a fixed
// size: the stage names the pause menu's Body Fat row is pointed at, and the
// Fitness app's body line with the stage in place of the game's level word.
#pragma once

#include "stages/stage_names.h"

#include <cstddef>
#include <span>

namespace ampleform {

inline constexpr std::size_t kStageNameSize = 32;
inline constexpr std::size_t kNamesBufferSize = kStageCount * kStageNameSize;
inline constexpr std::size_t kFitnessTextSize = 256;
inline constexpr std::size_t kFitnessTextsSize = kStageCount * kFitnessTextSize;
// Where the game puts its level word in the body line.
inline constexpr const char* kLevelPlaceholder = "~3~";

// Each stage's name, cut to fit its entry.
void fill_names_buffer(std::span<char, kNamesBufferSize> names);

// Each stage's body line: game_line (NUL-terminated) with its first
// placeholder replaced by the stage name, cut to fit its entry. False, with
// texts untouched, when the line holds no placeholder.
bool build_fitness_texts(const char* game_line, std::span<char, kFitnessTextsSize> texts);

} // namespace ampleform
