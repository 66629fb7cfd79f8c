/*
 * Lists the .ini files of the defaults folder that give a character at least one value, each with
 * its shape and a name to show. Each file goes through load_body_file; its own name= value wins,
 * and ready_made_name makes one from the file name when that is empty. Names are cut to the limit
 * last, whichever way they came.
 */
#include "shapes/ready_made_bodies.h"

#include "platform/files.h"
#include "shapes/data_path.h"
#include "shapes/shape_file.h"
#include "stages/stage_names.h"

namespace ampleform {
namespace {

char upper_case(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The names of the files (not folders) that the system lists for the mask.
std::vector<std::string> files_matching(const std::string& pattern) {
    std::vector<std::string> names;
    for (platform::FoundFile& found : platform::find_files(pattern))
        if (!found.folder)
            names.push_back(std::move(found.name));
    return names;
}

} // namespace

// Drops the extension and the character's prefix, then makes words of the rest: "big_belly"
// becomes "Big Belly". A name without the prefix is kept whole.
std::string ready_made_name(Character character, const std::string& file_name) {
    std::string name = file_name.substr(0, file_name.rfind('.'));
    const std::string prefix = std::string(character_word(character)) + "_";
    if (name.starts_with(prefix))
        name.erase(0, prefix.size());
    bool word_start = true;
    for (char& c : name) {
        if (c == '_')
            c = ' ';
        if (word_start)
            c = upper_case(c);
        // Looks at the character after the underscore was replaced, so an underscore starts a new
        // word just as a space does.
        word_start = c == ' ';
    }
    return name;
}

std::vector<ReadyMadeBody> list_ready_made_bodies(Character character,
                                                  const std::string& data_folder,
                                                  const NotesOfFile& notes_of) {
    std::vector<ReadyMadeBody> bodies;
    for (const std::string& file_name : files_matching(data_path(data_folder, "defaults\\*.ini"))) {
        // Counts bodies taken, not files seen: files skipped below use up no place, and once the
        // list is full the remaining files are not read and get no notes.
        if (bodies.size() == kMostReadyMadeBodies)
            break;
        const std::string relative = "defaults\\" + file_name;
        ReadNotes* notes = notes_for(notes_of, relative);
        std::string name;
        LoadedBody loaded =
            load_body_file(data_path(data_folder, relative), character, &name, notes);
        if (!loaded.ok)
            continue;
        if (name.empty())
            name = ready_made_name(character, file_name);
        if (name.size() > kLongestReadyMadeName) {
            name.resize(kLongestReadyMadeName);
            if (notes != nullptr)
                notes->about("name", "longer than " + std::to_string(kLongestReadyMadeName) +
                                         " characters: Load a Default shows the first " +
                                         std::to_string(kLongestReadyMadeName));
        }
        bodies.push_back({std::move(name), std::move(loaded.shape), file_name});
    }
    return bodies;
}

} // namespace ampleform
