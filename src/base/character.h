// The two playable characters, and the names the plug-in shows, logs and
// writes for them. Every per-character table has a row for each, Jason first.
#pragma once

namespace ampleform {

inline constexpr int kJason = 0;
inline constexpr int kLucia = 1;
inline constexpr int kNoCharacter = -1;
inline constexpr int kCharacterCount = 2;

// "Jason" for slot 0, "Lucia" for slot 1.
const char* character_name(int slot);
// "jason" or "lucia": the prefix of the character's keys and file names.
const char* character_word(int slot);

} // namespace ampleform
