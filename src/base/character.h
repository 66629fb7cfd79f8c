// The two playable characters, and the names the plug-in shows, logs and
// writes for them. Every per-character table has a row for each, Jason first.
#pragma once

#include "base/row_table.h"

#include <array>
#include <cstddef>

namespace ampleform {

// none: neither Jason nor Lucia (nobody played, or a ped of someone else).
enum class Character { none = -1, jason = 0, lucia = 1 };

inline constexpr int kCharacterCount = 2;
// Both characters in the order of the tables' rows.
inline constexpr std::array<Character, kCharacterCount> kCharacters = {Character::jason,
                                                                       Character::lucia};

// The row of a per-character table; for Jason and Lucia only.
constexpr std::size_t row_of(Character character) {
    return static_cast<std::size_t>(character);
}

// A table with one row per character, Jason first, indexed by the character.
template <typename T>
using PerCharacter = RowTable<Character, kCharacterCount, T>;

// The character that is not this one: Lucia for Jason, Jason for Lucia.
constexpr Character other_character(Character character) {
    return character == Character::jason ? Character::lucia : Character::jason;
}

// "Jason" or "Lucia".
const char* character_name(Character character);
// "jason" or "lucia": the prefix of the character's keys and file names.
const char* character_word(Character character);

} // namespace ampleform
