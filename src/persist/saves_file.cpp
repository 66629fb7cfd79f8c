#include "persist/saves_file.h"

#include "persist/settings_reader.h"
#include "persist/state_file.h"
#include "persist/whole_file.h"

#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

namespace ampleform {
namespace {

constexpr const char* kFileName = "saves.ini";
constexpr const char* kHeader =
    "# Ampleform per save slot (SARC number): <slot>.<who>=<vanilla level>,<added stages>";

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void skip_spaces(std::string_view& text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
}

// A decimal number as scanf's "%d" takes it from the start of text (white
// space, one optional sign, at least one digit), and text moved past it.
// Nothing when there is no digit or the number leaves the 32-bit range.
std::optional<std::int32_t> take_number(std::string_view& text) {
    skip_spaces(text);
    const bool negative = !text.empty() && text.front() == '-';
    std::string_view digits = text;
    if (negative || (!digits.empty() && digits.front() == '+'))
        digits.remove_prefix(1);
    std::int64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc{} || (!digits.empty() && digits.front() == '-'))
        return std::nullopt;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return static_cast<std::int32_t>(value);
}

bool take_char(std::string_view& text, char wanted) {
    if (text.empty() || text.front() != wanted)
        return false;
    text.remove_prefix(1);
    return true;
}

// The name after the slot: after white space, the word up to the next white
// space (scanf's "%s").
std::string_view take_name(std::string_view text) {
    skip_spaces(text);
    std::size_t length = 0;
    while (length < text.size() && !is_space(text[length]))
        ++length;
    return text.substr(0, length);
}

struct SlotKey {
    std::int32_t slot;
    Character character;
};

std::optional<SlotKey> parse_key(std::string_view key) {
    const std::optional<std::int32_t> slot = take_number(key);
    if (!slot || *slot < 0 || !take_char(key, '.'))
        return std::nullopt;
    const std::string_view name = take_name(key);
    for (Character character : kCharacters)
        if (name == character_word(character))
            return SlotKey{*slot, character};
    return std::nullopt;
}

// The level and the extra stages at the start of value; value is moved past them.
std::optional<SlotLevels> parse_levels(std::string_view& value) {
    const std::optional<std::int32_t> vanilla = take_number(value);
    if (!vanilla || !take_char(value, ','))
        return std::nullopt;
    const std::optional<std::int32_t> extra = take_number(value);
    if (!extra)
        return std::nullopt;
    return SlotLevels{*vanilla, *extra};
}

std::string levels_text(const SlotLevels& levels) {
    return std::to_string(levels.vanilla) + "," + std::to_string(levels.extra);
}

// The key of each character's slot read so far, to tell two spellings of one slot apart.
using SlotKeys = std::map<std::pair<Character, std::int32_t>, std::string>;

void note_slot(ReadNotes& notes, const std::string& key, const SlotKey& slot_key,
               const SlotLevels& levels, std::string_view rest, SlotKeys& keys) {
    // A slot's numbers are kept as read; they come into range as the slot is loaded.
    const SlotLevels loaded{kVanillaRange.clamp(levels.vanilla), kExtraRange.clamp(levels.extra)};
    std::string what;
    if (rest.find_first_not_of(" \t\n\v\f\r") != std::string_view::npos)
        what = "text after the numbers, taken as " + levels_text(levels);
    if (loaded.vanilla != levels.vanilla || loaded.extra != levels.extra)
        what += (what.empty() ? "out of range, taken as " : "; out of range, taken as ") +
                levels_text(loaded) + " when the slot is loaded";
    if (what.empty())
        notes.taken(key);
    else
        notes.about(key, what);
    // The map's order is the keys' order: the later key gives the slot.
    const auto slot = std::pair(slot_key.character, slot_key.slot);
    if (const auto earlier = keys.find(slot); earlier != keys.end())
        notes.given_again(earlier->second, key,
                          "slot " + std::to_string(slot_key.slot) + " of " +
                              character_name(slot_key.character));
    keys[slot] = key;
}

} // namespace

SlotStages read_saves_file(const std::string& data_folder) {
    const std::optional<std::string> text = read_whole_file(data_folder + kFileName);
    return text ? read_saves_text(*text) : SlotStages{};
}

SlotStages read_saves_text(std::string_view text, ReadNotes* notes) {
    return read_saves_settings(parse_settings_text(text, notes), notes);
}

SlotStages read_saves_settings(const SettingsMap& settings, ReadNotes* notes) {
    SlotStages stages;
    SlotKeys slot_keys;
    for (const auto& [key, value] : settings) {
        const std::optional<SlotKey> slot_key = parse_key(key);
        std::string_view rest = value;
        const std::optional<SlotLevels> levels = parse_levels(rest);
        if (slot_key && levels)
            stages[slot_key->character].insert_or_assign(slot_key->slot, *levels);
        if (notes == nullptr)
            continue;
        if (!slot_key)
            notes->about(key, "not a save slot of Jason or Lucia, skipped");
        else if (!levels)
            notes->about(key, "not a level and a number of stages (as 2,3), skipped");
        else
            note_slot(*notes, key, *slot_key, *levels, rest, slot_keys);
    }
    return stages;
}

std::string saves_file_text(const SlotStages& stages) {
    std::string text = kHeader;
    text += "\r\n";
    for (Character character : kCharacters) {
        for (const auto& [slot, levels] : stages[character]) {
            text += std::to_string(slot);
            text += '.';
            text += character_word(character);
            text += '=';
            text += std::to_string(levels.vanilla);
            text += ',';
            text += std::to_string(levels.extra);
            text += "\r\n";
        }
    }
    return text;
}

bool write_saves_file(const std::string& data_folder, const SlotStages& stages) {
    return write_whole_file(data_folder + kFileName, saves_file_text(stages));
}

} // namespace ampleform
