// The ready-made bodies in the data folder's defaults\ that "Load a Default"
// offers a character: every .ini file there with lines for it.
#pragma once

#include "base/character.h"
#include "persist/read_notes.h"
#include "shapes/slider_catalogue.h"

#include <string>
#include <vector>

namespace ampleform {

struct ReadyMadeBody {
    std::string name;
    BodyShape shape;
    std::string file_name = {}; // in the defaults folder
};

inline constexpr std::size_t kMostReadyMadeBodies = 60;
inline constexpr std::size_t kLongestReadyMadeName = 60;

// In the order the folder lists them, at most 60. notes_of, when given, has
// the notes of each file read, by its name in the data folder.
std::vector<ReadyMadeBody> list_ready_made_bodies(Character character,
                                                  const std::string& data_folder,
                                                  const NotesOfFile& notes_of = {});

// The name shown for a file without a name line: "lucia_big_belly.ini" is
// "Big Belly" for Lucia.
std::string ready_made_name(Character character, const std::string& file_name);

} // namespace ampleform
