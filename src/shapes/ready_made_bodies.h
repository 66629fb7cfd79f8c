// The ready-made bodies in the data folder's defaults\ that "Load a Default"
// offers a character: every .ini file there with lines for it.
#pragma once

#include "base/character.h"
#include "shapes/slider_catalogue.h"

#include <string>
#include <vector>

namespace ampleform {

struct ReadyMadeBody {
    std::string name;
    BodyShape shape;
};

inline constexpr std::size_t kMostReadyMadeBodies = 60;
inline constexpr std::size_t kLongestReadyMadeName = 60;

// In the order the folder lists them, at most 60.
std::vector<ReadyMadeBody> list_ready_made_bodies(Character character,
                                                  const std::string& data_folder);

// The name shown for a file without a name line: "lucia_big_belly.ini" is
// "Big Belly" for Lucia.
std::string ready_made_name(Character character, const std::string& file_name);

} // namespace ampleform
