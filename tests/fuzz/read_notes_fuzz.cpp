// Feeds arbitrary file contents to every reader of the data folder's files,
// once without notes as the plug-in reads and once with them as the check
// does. The two reads must take exactly the same, and every note must name a
// line the text has (or none, for the file as a whole). A reader of a text
// file is its text parsed, then the settings read: the text is parsed once
// without notes and once into each file's notes, and the readers take those
// settings, rather than each parsing the text twice again.
#include "clothes/garments_file.h"
#include "faces/face_file.h"
#include "persist/saves_file.h"
#include "persist/state_file.h"
#include "shapes/shape_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace ampleform;

void require(bool holds) {
    if (!holds)
        std::abort();
}

void check_lines(const ReadNotes& notes, std::string_view text) {
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    for (const ReadNote& note : notes.notes())
        require(note.line >= 0 && note.line <= lines && !note.text.empty());
}

bool same_state(const StoredState& a, const StoredState& b) {
    if (a.find_hint != b.find_hint)
        return false;
    for (const Character character : kCharacters) {
        const StoredCharacter& x = a.characters[character];
        const StoredCharacter& y = b.characters[character];
        if (x.vanilla != y.vanilla || x.extra != y.extra || x.muscle != y.muscle)
            return false;
    }
    return true;
}

bool same_slots(const SlotStages& a, const SlotStages& b) {
    for (const Character character : kCharacters) {
        if (a[character].size() != b[character].size())
            return false;
        for (const auto& [slot, levels] : a[character]) {
            const auto other = b[character].find(slot);
            if (other == b[character].end() || other->second.vanilla != levels.vanilla ||
                other->second.extra != levels.extra)
                return false;
        }
    }
    return true;
}

void check_settings_files(std::string_view text, const SettingsMap& plain) {
    ReadNotes notes;
    const SettingsMap noted = parse_settings_text(text, &notes);
    require(noted == plain);

    StoredState state, noted_state;
    read_state_settings(plain, state);
    read_state_settings(noted, noted_state, &notes);
    require(same_state(state, noted_state));
    require(same_slots(read_saves_settings(plain), read_saves_settings(noted, &notes)));
    require(garments_from_settings(plain) == garments_from_settings(noted, &notes));
    check_lines(notes, text);
}

void check_shape_file(std::string_view text, const SettingsMap& plain) {
    ReadNotes notes;
    const SettingsMap noted = parse_settings_text(text, &notes);
    for (const Character character : kCharacters) {
        std::string name, noted_name;
        const LoadedBody plain_body = load_body_settings(plain, character, &name);
        const LoadedBody noted_body = load_body_settings(noted, character, &noted_name, &notes);
        require(plain_body.ok == noted_body.ok && plain_body.shape == noted_body.shape &&
                name == noted_name);
    }
    check_lines(notes, text);
}

void check_face_file(std::string_view text) {
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    FaceRecords plain, noted;
    MemoryFaceSource plain_source(bytes);
    MemoryFaceSource noted_source(bytes);
    ReadNotes notes;
    const FaceFileRead read = read_face_file(plain_source, plain);
    require(read_face_file(noted_source, noted, &notes) == read);
    for (int entry = 0; read == FaceFileRead::loaded && entry < kFaceEntries; ++entry)
        require(plain[entry].displacements == noted[entry].displacements &&
                plain[entry].hash == noted[entry].hash);
    // Only a file loaded with bytes after it is noted, and then as a whole.
    for (const ReadNote& note : notes.notes())
        require(note.line == 0);
    require(read == FaceFileRead::loaded || !notes.notes().empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SettingsMap plain = parse_settings_text(text);
    check_settings_files(text, plain);
    check_shape_file(text, plain);
    check_face_file(text);
    return 0;
}
