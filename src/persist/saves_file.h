// saves.ini: each character's level and extra stages kept with every save
// slot the game wrote to, so that loading a slot brings its stages back.
#pragma once

#include "base/character.h"
#include "persist/read_notes.h"
#include "persist/settings_reader.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace ampleform {

struct SlotLevels {
    std::int32_t vanilla = 0;
    std::int32_t extra = 0;
};

// For Jason, then Lucia: the stored slots in ascending order, values as read.
using SlotStages = PerCharacter<std::map<std::int32_t, SlotLevels>>;

// Reads data_folder + "saves.ini" (data_folder ends in a separator). Lines
// that do not parse, slots below 0 and other names are left out; a missing
// file gives no slots.
SlotStages read_saves_file(const std::string& data_folder);
// The same for the file's text; notes, when given, learn what became of each line.
SlotStages read_saves_text(std::string_view text, ReadNotes* notes = nullptr);
// The same for the settings its text parses to, the notes having learnt its lines.
SlotStages read_saves_settings(const SettingsMap& settings, ReadNotes* notes = nullptr);

// The file's bytes: the header, Jason's slots, then Lucia's, each line ending
// in "\r\n".
std::string saves_file_text(const SlotStages& stages);

// Writes the file whole (whole_file.h); false, with the old file kept, when
// any of it could not be written.
bool write_saves_file(const std::string& data_folder, const SlotStages& stages);

} // namespace ampleform
