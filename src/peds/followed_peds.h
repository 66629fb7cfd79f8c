// The peds shaped beside the played one: the played character's twins
// (copies of the played ped the game made) and the other character's peds,
// found in the game's ped pool by search_peds, with the model cache and the
// schedules of the search and of the other character's refresh. The frame
// tick owns them; the setter hook sees them only through the body table.
#pragma once

#include "base/character.h"
#include "peds/ped_game.h"
#include "peds/ped_record.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace ampleform {

struct FollowedPeds {
    // The model pointer last seen for each character's ped: the tick stores
    // the played one's, the search finds the other's; 0 while not known.
    PerCharacter<std::uintptr_t> models{};
    // In the order they were found.
    std::vector<PedRecord> twins;
    std::vector<PedRecord> others;
    // Clock times; 0 makes each due at once.
    double next_search = 0;
    double next_model_query = 0;
    double others_refresh = 0;
};

// Fills values with the body values a followed ped is brought to now, from
// its record.
using BodyValuesOf = std::function<void(const PedRecord& record, ControlValues& values)>;

// The maps a frame reads a body into and works its values out in, kept from
// frame to frame so that their entries are used again.
struct BodyMaps {
    ControlValues current;
    ControlValues values;
};

// What shaping the followed peds takes in a frame.
struct Shaping {
    double clock;
    const BodyValuesOf& values_of;
    PedGame& game;
    BodyMaps& maps;
};

// Every frame: each twin whose block and controls read is brought to its
// values.
void shape_twins(std::vector<PedRecord>& twins, Shaping& shaping);

// Every frame: a ped of the other character whose model changed is dropped
// ("%s's ped %llX gone"); the others are refreshed, every one each quarter
// of a second and in between those whose body block moved.
void refresh_other_character_peds(FollowedPeds& peds, Character other, Shaping& shaping);

// Puts the game's own values back: a twin's on its block now, one of the
// other character's on its block now unless its model changed.
void give_followed_bodies_back(FollowedPeds& peds, PedGame& game);

// The played ped changed: every record that wrote values goes to the past
// records (twins first), and both lists are emptied.
void move_followed_to_past(FollowedPeds& peds, std::deque<PedRecord>& past);

} // namespace ampleform
