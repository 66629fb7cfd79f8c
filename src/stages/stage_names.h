// The names the plug-in shows and logs for characters, stages and levels.
#pragma once

namespace ampleform {

inline constexpr int kJason = 0;
inline constexpr int kLucia = 1;
inline constexpr int kNoCharacter = -1;
inline constexpr int kCharacterCount = 2;

inline constexpr int kStageCount = 14;
inline constexpr int kMaxStage = kStageCount - 1;
inline constexpr int kLevelCount = 4;
inline constexpr int kLow = 0, kMedium = 1, kHigh = 2, kMax = 3;
inline constexpr int kUnknown = -1;

// "Low" .. "Max" for 0..13; "?" for anything else.
const char* stage_name(int stage);
// "Low", "Medium", "High", "Max" for 0..3; "?" for anything else.
const char* level_name(int level);
// "Jason" for slot 0, "Lucia" for slot 1.
const char* character_name(int slot);
// "jason" or "lucia": the prefix of the character's keys and file names.
const char* character_word(int slot);

} // namespace ampleform
