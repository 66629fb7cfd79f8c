// state.ini: what the plug-in knows of each character across game sessions,
// and where the fitness script's record was found last time.
#pragma once

#include "base/character.h"
#include "persist/read_notes.h"
#include "persist/settings_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ampleform {

// The range a character's number is kept in, whichever file it comes from.
struct StoredRange {
    std::int32_t low;
    std::int32_t high;
    std::int32_t clamp(std::int64_t value) const {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, low, high));
    }
};
inline constexpr StoredRange kVanillaRange{-1, 3};
inline constexpr StoredRange kExtraRange{-3, 13};
inline constexpr StoredRange kMuscleRange{0, 4};

struct StoredCharacter {
    std::int32_t vanilla = -1; // the game's fat level as last learnt, -1 when not known
    std::int32_t extra = 0;    // stages added on top of it
    std::int32_t muscle = 0;
};

struct StoredState {
    std::uint64_t find_hint = 0; // 0: no hint
    PerCharacter<StoredCharacter> characters;
};

// Reads data_folder + "state.ini" (data_folder ends in a separator). Fields
// whose keys are missing keep their values; numbers are clamped to their ranges.
void read_state_file(const std::string& data_folder, StoredState& state);
// The same for the file's text; notes, when given, learn what became of each line.
void read_state_text(std::string_view text, StoredState& state, ReadNotes* notes = nullptr);
// The same for the settings its text parses to, the notes having learnt its lines.
void read_state_settings(const SettingsMap& settings, StoredState& state,
                         ReadNotes* notes = nullptr);

// The file's bytes: eight lines, each ending in "\r\n".
std::string state_file_text(const StoredState& state);

// Writes the file whole (whole_file.h); false, with the old file kept, when
// any of it could not be written.
bool write_state_file(const std::string& data_folder, const StoredState& state);

} // namespace ampleform
