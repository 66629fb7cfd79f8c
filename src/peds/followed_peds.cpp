/*
 * Runs the read, check and write cycle on peds other than the played one, and undoes their writes
 * or files their records away when following ends. Twins are shaped on every call, the other
 * character's peds on a timer or when their block moves. Blocks are looked up anew on each pass,
 * since a stored address may have gone stale.
 */
#include "peds/followed_peds.h"

#include "base/host.h"
#include "peds/body_writes.h"

#include <initializer_list>

namespace ampleform {
namespace {

constexpr double kOthersRefreshInterval = 0.25;

// The record follows the block; a body that can't be read is left for the
// next frame.
void shape_followed(PedRecord& record, std::uintptr_t block, Shaping& shaping) {
    record.block = block;
    ControlValues& current = shaping.maps.current;
    if (block == 0 || !shaping.game.read_controls(block, current))
        return;
    // The check has to come before the write: it learns the game's own values from current, and
    // controls are later put back from them.
    check_game_writes(record, current, shaping.clock);
    shaping.values_of(record, shaping.maps.values);
    apply_body_values(record, block, current, shaping.maps.values, shaping.game.control_setter());
}

} // namespace

void shape_twins(std::vector<PedRecord>& twins, Shaping& shaping) {
    for (PedRecord& twin : twins)
        shape_followed(twin, shaping.game.find_body_block(twin.ped), shaping);
}

void refresh_other_character_peds(FollowedPeds& peds, Character other, Shaping& shaping) {
    const bool all_due = shaping.clock >= peds.others_refresh;
    if (all_due)
        peds.others_refresh = shaping.clock + kOthersRefreshInterval;
    for (auto record = peds.others.begin(); record != peds.others.end();) {
        // A different model means the address no longer holds the ped recorded, so the record is
        // dropped with nothing written to it.
        if (shaping.game.model_pointer(record->ped) != record->model) {
            log_message("%s's ped %llX gone", character_name(other),
                        static_cast<unsigned long long>(record->ped));
            record = peds.others.erase(record);
            continue;
        }
        const std::uintptr_t block = shaping.game.find_body_block(record->ped);
        if (all_due || block != record->block)
            shape_followed(*record, block, shaping);
        ++record;
    }
}

void give_followed_bodies_back(FollowedPeds& peds, PedGame& game) {
    for (PedRecord& twin : peds.twins)
        give_body_back(twin, game.find_body_block(twin.ped), game.control_setter());
    for (PedRecord& other : peds.others) {
        // Passing 0 makes give_body_back forget the writes without touching the body now at that
        // address.
        const bool same_body = game.model_pointer(other.ped) == other.model;
        give_body_back(other, same_body ? game.find_body_block(other.ped) : 0,
                       game.control_setter());
    }
}

void move_followed_to_past(FollowedPeds& peds, std::deque<PedRecord>& past) {
    for (std::vector<PedRecord>* list : {&peds.twins, &peds.others}) {
        // Records that wrote nothing have nothing to undo, so they are discarded by the clear
        // below.
        for (PedRecord& record : *list)
            if (!record.written.empty())
                past.push_back(std::move(record));
        list->clear();
    }
}

} // namespace ampleform
