// Finding the peds to shape beside the played one in the game's ped pool:
// copies of the played ped (by its model, or by a body that is the played
// one's), and the peds of the character not played (by that character's
// model, asked of the natives).
#pragma once

#include "peds/followed_peds.h"
#include "peds/ped_game.h"
#include "peds/ped_record.h"
#include "stages/stage_model.h"

#include <cstdint>
#include <deque>

namespace ampleform {

// What the search takes of the tick.
struct SearchScene {
    Character played;
    const PedRecord& played_record;
    const StageModel& stages;
    // Where a body the plug-in shaped before is found again.
    std::deque<PedRecord>& past;
    double clock;
};

// Called every frame while a ped is played and Enabled is on; does its work
// once a second at most, or at once when next_search is 0: drops the twins
// that are gone, asks for the other character's model while it is not known,
// and walks the pool for new twins and the other character's peds.
void search_peds(FollowedPeds& peds, const SearchScene& scene, PedGame& game);

// A ped of the character not played, found in pool slot `slot`: added once,
// with its body recognised as the plug-in's where it is.
void add_other_character_ped(FollowedPeds& peds, Character character, std::uintptr_t ped, int slot,
                             const SearchScene& scene, PedGame& game);

} // namespace ampleform
