// The names the plug-in shows and logs for stages and levels.
#pragma once

#include "base/character.h"

namespace ampleform {

inline constexpr int kStageCount = 14;
inline constexpr int kMaxStage = kStageCount - 1;
inline constexpr int kLevelCount = 4;
inline constexpr int kLow = 0, kMedium = 1, kHigh = 2, kMax = 3;
inline constexpr int kUnknown = -1;

// "Low" .. "Max" for 0..13; "?" for anything else.
const char* stage_name(int stage);
// "Low", "Medium", "High", "Max" for 0..3; "?" for anything else.
const char* level_name(int level);

} // namespace ampleform
