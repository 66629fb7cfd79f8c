/*
 * Searches the ped pool at intervals and keeps two lists of followed peds current: twins of the
 * played ped and peds of the other character. A search first drops twins that no longer check out,
 * then asks for the other character's model if it is unknown, and only then walks the pool, so the
 * walk uses the pruned list and the newest model. A slot with the other character's model is added
 * to that character's peds; the rest are weighed as twins by model or body values. Lists, models
 * and due times persist in FollowedPeds between calls.
 */
#include "peds/ped_search.h"

#include "base/host.h"
#include "peds/adopt_body.h"
#include "peds/body_writes.h"
#include "stages/stage_names.h"

#include <algorithm>
#include <cmath>

namespace ampleform {
namespace {

constexpr double kSearchInterval = 1.0;
constexpr double kModelQueryInterval = 2.0;

constexpr float kSameValue = 0.001f;
// The game's own body is told by enough controls, enough of them shaped.
constexpr std::size_t kFewestGameControls = 20;
constexpr long kFewestShapedControls = 5;
constexpr float kShapedValue = 0.02f;
// The plug-in's body is told by enough of its written values.
constexpr std::size_t kFewestWrittenControls = 5;

// The log's %llX takes an unsigned long long, which uintptr_t need not be.
unsigned long long hex_of(std::uintptr_t address) {
    return static_cast<unsigned long long>(address);
}

bool holds(const std::vector<PedRecord>& records, std::uintptr_t ped) {
    return std::ranges::any_of(records,
                               [ped](const PedRecord& record) { return record.ped == ped; });
}

// Every value has a control in current within kSameValue of it.
bool all_found_in(const ControlValues& values, const ControlValues& current) {
    // Controls found only in current are ignored, and an empty set of values passes, so both
    // callers check for a minimum size first.
    return std::ranges::all_of(values, [&current](const auto& entry) {
        const auto found = current.find(entry.first);
        return found != current.end() && std::fabs(found->second - entry.second) <= kSameValue;
    });
}

// The candidate's controls are the played ped's own body, control for control.
bool is_games_body(const ControlValues& own, const ControlValues& current) {
    // Equal sizes plus every own control found below mean the same set of controls: 24 own against
    // 25 current fails here.
    if (own.size() < kFewestGameControls || current.size() != own.size())
        return false;
    // The magnitude counts, so -0.05 is shaped and 0.01 is not. Without this count, two bodies
    // left near zero would match each other.
    const long shaped = std::ranges::count_if(
        own, [](const auto& entry) { return std::fabs(entry.second) > kShapedValue; });
    return shaped >= kFewestShapedControls && all_found_in(own, current);
}

void drop_gone_twins(std::vector<PedRecord>& twins, std::uint64_t played_kind, PedGame& game) {
    for (auto twin = twins.begin(); twin != twins.end();) {
        // The address alone proves nothing once the ped is gone, so kind, model and block are all
        // checked again. A kind that can't be read never equals the played kind, so that twin goes
        // too.
        if (game.ped_kind(twin->ped) == played_kind &&
            game.model_pointer(twin->ped) == twin->model && game.find_body_block(twin->ped) != 0) {
            ++twin;
            continue;
        }
        log_message("twin %llX gone", hex_of(twin->ped));
        twin = twins.erase(twin);
    }
}

void ask_for_model(FollowedPeds& peds, Character character, double clock, PedGame& game) {
    if (peds.models[character] != 0 || clock < peds.next_model_query)
        return;
    // Set before the query, so an answer of 0 also waits out the interval.
    peds.next_model_query = clock + kModelQueryInterval;
    peds.models[character] = game.character_model(character);
    if (peds.models[character] != 0)
        log_message("%s's model: %llX", character_name(character), hex_of(peds.models[character]));
}

// A ped of the played kind that is neither the played ped nor a ped followed
// already: taken as a twin when it has the played ped's model, or carries
// the plug-in's body or the game's.
void consider_twin(FollowedPeds& peds, const SearchScene& scene, std::uintptr_t ped, int slot,
                   std::uintptr_t model, PedGame& game) {
    const PedRecord& played = scene.played_record;
    // Without the zero check, two models that can't be read would count as equal.
    const bool by_model = played.model != 0 && model == played.model;
    const std::uintptr_t block = game.find_body_block(ped);
    ControlValues current;
    if (block == 0 || !game.read_controls(block, current))
        return;
    const bool games_body = is_games_body(played.own, current);
    const bool ours_already = by_model && played.written.size() >= kFewestWrittenControls &&
                              all_found_in(played.written, current);
    if (!ours_already && !by_model && !games_body)
        return;

    PedRecord twin;
    twin.ped = ped;
    twin.model = model;
    twin.block = block;
    // The block already shows the plug-in's values, so the game's own are taken from the played
    // record instead. Otherwise both maps start empty.
    if (ours_already) {
        twin.own = played.own;
        twin.written = played.written;
    }
    const char* body = ours_already ? "is ours already" : games_body ? "is the game's" : "differs";
    log_message("twin of %s found: ped %llX (pool slot %d, by %s; its body %s, fat index %.3f, the "
                "played ped's %.3f)",
                character_name(scene.played), hex_of(ped), slot, by_model ? "model" : "body", body,
                fat_index(current), fat_index(played.own));
    peds.twins.push_back(std::move(twin));
}

} // namespace

void search_peds(FollowedPeds& peds, const SearchScene& scene, PedGame& game) {
    if (scene.clock < peds.next_search)
        return;
    // Set before anything is read, so a failed search waits as well: one at 10.0 makes the next
    // due at 11.0.
    peds.next_search = scene.clock + kSearchInterval;

    const PedRecord& played = scene.played_record;
    const std::optional<std::uint64_t> played_kind = game.ped_kind(played.ped);
    const std::optional<PedPoolHeader> pool = game.ped_pool();
    // Leaving before the pruning matters: with no played kind to compare, every twin would look
    // gone.
    if (!played_kind || !pool || !pool_slot_size_valid(*pool))
        return;

    drop_gone_twins(peds.twins, *played_kind, game);
    const Character other = other_character(scene.played);
    ask_for_model(peds, other, scene.clock, game);
    const std::uintptr_t other_model = peds.models[other];

    walk_pool(*pool, *played_kind, game, [&](std::uintptr_t ped, int slot) {
        if (ped == played.ped)
            return;
        const std::uintptr_t model = game.model_pointer(ped);
        // When both characters share a model it can't tell them apart, and such peds are weighed
        // as twins.
        if (other_model != 0 && other_model != played.model && model == other_model)
            add_other_character_ped(peds, other, ped, slot, scene, game);
        else if (!holds(peds.twins, ped))
            consider_twin(peds, scene, ped, slot, model, game);
    });
}

void add_other_character_ped(FollowedPeds& peds, Character character, std::uintptr_t ped, int slot,
                             const SearchScene& scene, PedGame& game) {
    if (holds(peds.others, ped))
        return;
    PedRecord record;
    record.ped = ped;
    record.model = peds.models[character];
    record.block = game.find_body_block(ped);
    ControlValues current;
    if (record.block == 0 || !game.read_controls(record.block, current))
        return;
    // The record is added whatever the result, which here only picks the log's wording.
    const bool ours = adopt_body(record, scene.past, character, scene.stages, current);
    const int stage = scene.stages.stage_of(character);
    log_message("%s is here too: ped %llX (pool slot %d), stage %s; the body %s, fat index %.3f",
                character_name(character), hex_of(ped), slot,
                stage >= 0 ? stage_name(stage) : "not known",
                ours ? "is ours already" : "is the game's", fat_index(current));
    peds.others.push_back(std::move(record));
    peds.others_refresh = 0;
}

} // namespace ampleform
