/*
 * Writes grown body values into peds while the tick stands still. run_if_due takes the busy flag,
 * run walks the ped pool for peds with a character's model, and consider passes a ped on to
 * apply_body_values_direct once two successive runs have seen it with the same block. A run
 * touches the records, the seen lists and the controls buffer only while it holds the flag, so
 * they need no atomics. Growth starts from the game's own values kept in each StallRecord, so
 * repeated runs do not add up.
 */
#include "peds/stall_fallback.h"

#include "peds/body_writes.h"
#include "shapes/body_value_rules.h"
#include "shapes/stage_body_values.h"
#include "stages/stage_names.h"

#include <algorithm>
#include <cmath>

namespace ampleform {
namespace {

// A body from the game's level on to be written: the first grown stage.
constexpr int kFirstWrittenStage = kMax + 1;
// A ped with fewer slider controls than this is no character's body.
constexpr std::size_t kFewestControls = 20;

bool follows(const std::vector<PedRecord>& records, std::uintptr_t ped) {
    return std::ranges::any_of(records,
                               [ped](const PedRecord& record) { return record.ped == ped; });
}

// The put-back check by control number: a value the plug-in did not write,
// or that the game wrote over the plug-in's, is the game's own.
void check_game_writes(StallRecord& record, const NumberedControls& controls) {
    for (std::size_t n = 0; n < kMostSliderControls; ++n) {
        if (!controls.held.test(n))
            continue;
        const float value = controls.values[n];
        // Within the tolerance the reading is the plug-in's own write, and the stored own value
        // stays. With own 0.2 and written 0.5, a reading of 0.5 keeps 0.2. On a new record nothing
        // is written yet, so each held value becomes own.
        if (record.written_held.test(n) &&
            std::fabs(record.written[n] - value) <= kSameWrittenValue)
            continue;
        record.own[n] = value;
        record.own_held.set(n);
    }
}

} // namespace

void StallFallback::run_if_due(std::uint64_t now_ms, StallGame& game) {
    // Acquire pairs with the release in connect, so the scene's fields are visible once its
    // pointer is. It is null until connect is called.
    const StallScene* scene = scene_.load(std::memory_order_acquire);
    if (scene == nullptr || !stalled(now_ms, *scene) || !scene->enabled->load() || !game.usable() ||
        now_ms < next_run_ms_.load(std::memory_order_relaxed))
        return;
    std::uint8_t clear = 0;
    // One try and no wait: a pose that finds a run or the tick holding the flag goes on at once.
    if (!busy_.compare_exchange_strong(clear, kRunHolds, std::memory_order_acq_rel))
        return;
    // A run at 10000 makes the next due at 10100, even when the second look below finds the tick
    // moving again.
    next_run_ms_.exchange(now_ms + kRunIntervalMs, std::memory_order_relaxed);
    // The tick may have run between the first look and the flag.
    if (stalled(now_ms, *scene))
        run(*scene, game);
    // Release hands the plain members as this run left them to the next holder, whose exchange
    // acquires.
    busy_.store(0, std::memory_order_release);
}

bool StallFallback::stalled(std::uint64_t now_ms, const StallScene& scene) const {
    // Added rather than subtracted, so a tick stamped later than now_ms cannot wrap the unsigned
    // difference. After a tick at 10000, 10500 is not yet stalled and 10501 is.
    return now_ms > scene.last_tick_ms->load() + kStallMs;
}

void StallFallback::run(const StallScene& scene, StallGame& game) {
    const std::uintptr_t played = scene.played->ped;
    if (played == 0)
        return;
    // The kind to look for is read from the played ped, so without one there is no run.
    const std::optional<std::uint64_t> kind = game.ped_kind(played);
    const std::optional<PedPoolHeader> pool = game.ped_pool();
    if (!kind || !pool || !game.in_game_image(*kind))
        return;
    const FollowedPeds& followed = *scene.followed;
    seen_count_ = 0;
    walk_pool(*pool, *kind, game, [&](std::uintptr_t ped, int) {
        if (ped == played || follows(followed.twins, ped) || follows(followed.others, ped))
            return;
        const std::uintptr_t model = game.model_pointer(ped);
        // A model of 0 matches no character, even if followed.models holds 0 for one.
        for (const Character character : kCharacters)
            if (model != 0 && model == followed.models[character]) {
                consider(ped, character, scene, game);
                return;
            }
    });
    // This run's list replaces the last one, so a ped missing from one run must be seen twice
    // again. The early returns above leave the earlier list as it was.
    std::copy_n(seen_.begin(), seen_count_, seen_before_.begin());
    seen_before_count_ = seen_count_;
}

void StallFallback::consider(std::uintptr_t ped, Character character, const StallScene& scene,
                             StallGame& game) {
    const SeenPed pair{ped, game.body_block_from_tables(ped)};
    // Once 64 peds are noted, the rest of the pool is passed over for this run.
    if (pair.block == 0 || seen_count_ == kMostSeen)
        return;
    // Noted before the checks below, so that a first sighting counts in the next run.
    seen_[seen_count_++] = pair;
    // Seen in two runs at least 100 ms apart before it is shaped.
    if (!seen_before(pair) || !game.read_controls(pair.block, controls_) ||
        controls_.held.count() < kFewestControls)
        return;
    StallRecord* record = record_for(ped, scene.followed->models[character], pair.block);
    if (record == nullptr)
        return;
    // Must come before the write: it fills the own values that apply_body_values_direct grows, and
    // a control without one is skipped there.
    check_game_writes(*record, controls_);
    const StageRecord& stages = scene.stages->records[character];
    const int stage = scene.stages->stage_of(character);
    const MaxBody* body = scene.bodies[character].get();
    if (body != nullptr && stages.vanilla != kUnknown && stage >= kFirstWrittenStage)
        apply_body_values_direct(*record, controls_, stage, stages, *body, game);
}

bool StallFallback::seen_before(const SeenPed& pair) const {
    return std::any_of(
        seen_before_.begin(), seen_before_.begin() + seen_before_count_,
        [&pair](const SeenPed& seen) { return seen.ped == pair.ped && seen.block == pair.block; });
}

// The ped's record, made anew when its block moved; null when the records
// are full.
StallRecord* StallFallback::record_for(std::uintptr_t ped, std::uintptr_t model,
                                       std::uintptr_t block) {
    StallRecord* found =
        std::find_if(records_.begin(), records_.begin() + record_count_,
                     [ped](const StallRecord& record) { return record.ped == ped; });
    // A miss leaves found on the first unused slot, which the raised count then takes in. The slot
    // is reset below because hold_for_tick lowers only the count and leaves old values behind. A
    // moved block reuses its slot without raising shaped_.
    if (found == records_.begin() + record_count_) {
        if (record_count_ == kMostRecords)
            return nullptr;
        ++record_count_;
        shaped_.fetch_add(1, std::memory_order_relaxed);
    } else if (found->block == block) {
        return found;
    }
    *found = StallRecord{};
    found->ped = ped;
    found->model = model;
    found->block = block;
    return found;
}

void apply_body_values_direct(StallRecord& record, const NumberedControls& controls, int stage,
                              const StageRecord& stages, const MaxBody& max_body, StallGame& game) {
    if (!max_body.loaded)
        return;
    const float fraction = stage_fraction(stage);
    for (std::size_t n = 0; n < kMostSliderControls; ++n) {
        if (!controls.held.test(n) || !record.own_held.test(n))
            continue;
        // Grown from the own value, not from the current reading, which may already hold an
        // earlier run's growth.
        const std::optional<float> value = grown_control_value(
            controls.ids[n], record.own[n], fraction, 0.0f, stages.reference, max_body);
        if (!value)
            continue;
        // Read afresh, as the game may have changed the value since the controls were read.
        const std::optional<float> now = game.read_value(controls.addresses[n]);
        if (!now || !std::isfinite(*now))
            continue;
        // A failed write skips the record update, so written keeps describing the last value known
        // to be in place.
        if (std::fabs(*now - *value) > kSameWrittenValue &&
            !game.write_value(controls.addresses[n], *value))
            continue;
        record.written[n] = *value;
        record.written_held.set(n);
    }
}

} // namespace ampleform
