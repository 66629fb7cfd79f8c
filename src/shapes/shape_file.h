// Shape files: a character's body at Max as lines of character word, setting
// key and value ("jason.body.belly_fat=80"), written in CRLF text and read
// back within each setting's limits.
#pragma once

#include "base/character.h"
#include "persist/read_notes.h"
#include "persist/settings_reader.h"
#include "shapes/slider_catalogue.h"

#include <string>
#include <string_view>

namespace ampleform {

struct LoadedBody {
    BodyShape shape;
    bool ok = false; // the file opened and held at least one value for the character
};

// Reads the character's lines of the file. name_out, when given, receives the
// file's name= value (empty when it has none). notes, when given, learn what
// became of the character's lines.
LoadedBody load_body_file(const std::string& path, Character character,
                          std::string* name_out = nullptr, ReadNotes* notes = nullptr);
// The same for the file's text.
LoadedBody load_body_text(std::string_view text, Character character,
                          std::string* name_out = nullptr, ReadNotes* notes = nullptr);
// The same for the settings its text parses to, the notes having learnt its lines.
LoadedBody load_body_settings(const SettingsMap& settings, Character character,
                              std::string* name_out = nullptr, ReadNotes* notes = nullptr);

// The exact bytes of the character's shape file.
std::string write_body_file(Character character, const BodyShape& shape);

} // namespace ampleform
