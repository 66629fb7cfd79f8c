/*
 * Turns the stored state into the text of state.ini and back. Reading goes from file to text to
 * parsed settings to fields, and a caller may enter at whichever of these levels it already has;
 * writing builds the full text in memory and hands it to write_whole_file in one piece. The
 * kFields table drives both directions, so a field added there is read, clamped and written under
 * one and the same key.
 */
#include "persist/state_file.h"

#include "persist/settings_reader.h"
#include "persist/whole_file.h"
#include "stages/stage_names.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace ampleform {
namespace {

constexpr const char* kFileName = "state.ini";
constexpr const char* kHeader =
    "# Ampleform state. vanilla: the game's fat level (0 Low .. 3 Max). "
    "extra: stages added on top.";
constexpr const char* kHintKey = "find.hint";

// The pointer to member lets one loop reach a different number of StoredCharacter on each turn.
// The key in the file is the character's word followed by key_suffix.
struct Field {
    const char* key_suffix;
    std::int32_t StoredCharacter::*member;
    StoredRange range;
};
constexpr std::array<Field, 3> kFields{{
    {".vanilla", &StoredCharacter::vanilla, kVanillaRange},
    {".extra", &StoredCharacter::extra, kExtraRange},
    {".muscle", &StoredCharacter::muscle, kMuscleRange},
}};

// printf "%llX": upper-case hexadecimal, no prefix, no leading zeros.
std::string upper_hex(std::uint64_t value) {
    // Sixteen hexadecimal digits hold the largest 64-bit value, so to_chars cannot run out of room
    // and its error code is not looked at.
    std::array<char, 16> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16).ptr;
    std::string text(digits.data(), end);
    // to_chars writes the letters in lower case: 48879 arrives here as "beef" and leaves as
    // "BEEF".
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return text;
}

std::string character_key(Character character, const Field& field) {
    std::string key = character_word(character);
    key += field.key_suffix;
    return key;
}

void append_line(std::string& text, std::string_view line) {
    text += line;
    text += "\r\n";
}

void append_setting(std::string& text, std::string_view key, std::string_view value) {
    text += key;
    text += '=';
    append_line(text, value);
}

} // namespace

void read_state_file(const std::string& data_folder, StoredState& state) {
    // When the file cannot be read the state stays as the caller filled it, so defaults such as
    // vanilla -1 stand.
    if (const std::optional<std::string> text = read_whole_file(data_folder + kFileName))
        read_state_text(*text, state);
}

void read_state_text(std::string_view text, StoredState& state, ReadNotes* notes) {
    read_state_settings(parse_settings_text(text, notes), state, notes);
}

void read_state_settings(const SettingsMap& settings, StoredState& state, ReadNotes* notes) {
    if (const auto hint = settings.find(kHintKey); hint != settings.end()) {
        state.find_hint = parse_hex(hint->second);
        // The hint has no range to be clamped to, hence the fixed false.
        if (notes != nullptr)
            notes->number(kHintKey, hex_fit(hint->second), false, upper_hex(state.find_hint));
    }
    for (Character character : kCharacters) {
        for (const Field& field : kFields) {
            const std::string key = character_key(character, field);
            const auto found = settings.find(key);
            if (found == settings.end())
                continue;
            const std::int64_t read = parse_decimal(found->second);
            // Clamped while still 64 bits wide and narrowed only then: a read value of 4294967296
            // for ".extra" ends at 13, where a plain cast to 32 bits would give 0.
            const std::int32_t kept = field.range.clamp(read);
            state.characters[character].*field.member = kept;
            if (notes != nullptr)
                notes->number(key, decimal_fit(found->second), kept != read, std::to_string(kept));
        }
    }
}

std::string state_file_text(const StoredState& state) {
    std::string text;
    append_line(text, kHeader);
    append_setting(text, kHintKey, upper_hex(state.find_hint));
    for (Character character : kCharacters) {
        for (const Field& field : kFields) {
            // Numbers go out as they are held; the ranges are applied when the text is read again.
            append_setting(text, character_key(character, field),
                           std::to_string(state.characters[character].*field.member));
        }
    }
    return text;
}

bool write_state_file(const std::string& data_folder, const StoredState& state) {
    return write_whole_file(data_folder + kFileName, state_file_text(state));
}

} // namespace ampleform
