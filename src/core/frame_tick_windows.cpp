#include "core/frame_tick.h"

#include "base/host.h"
#include "base/shielded.h"
#include "clothes/clothes_page.h"
#include "clothes/game_clothes.h"
#include "core/plugin.h"
#include "core/state_store.h"
#include "faces/face_fat.h"
#include "game/binding.h"
#include "game/natives.h"
#include "gameui/fitness_app.h"
#include "gameui/pause_hooks.h"
#include "peds/adopt_body.h"
#include "peds/body_controls.h"
#include "peds/body_writes.h"
#include "peds/game_peds.h"
#include "peds/ped_search.h"
#include "peds/setter_hook.h"
#include "peds/stall_game.h"
#include "persist/save_slots.h"
#include "persist/save_watch.h"
#include "platform/system.h"
#include "shapes/bodies.h"
#include "shapes/body_shapes_page.h"
#include "shapes/stage_body_values.h"
#include "stages/level_report_hook.h"
#include "stages/record_watcher.h"

#include <cmath>
#include <vector>

namespace ampleform {
namespace {

TickState g_tick;

constexpr double kStateWriteInterval = 2.0;
constexpr double kBodyCheckDelay = 1.5;
// The game's writes to peds nobody follows make a search due at most this often.
constexpr double kSearchResetInterval = 0.25;

// The stall fallback's busy flag, held by the tick for its frame: no run of
// the fallback reads what the frame changes.
class StallHold {
  public:
    explicit StallHold(StallFallback& fallback)
        : fallback_(fallback), held_(fallback.hold_for_tick([] { platform::sleep_ms(1); })) {}
    ~StallHold() {
        if (held_)
            fallback_.release_from_tick();
    }
    StallHold(const StallHold&) = delete;
    StallHold& operator=(const StallHold&) = delete;
    bool held() const { return held_; }

  private:
    StallFallback& fallback_;
    bool held_;
};

// What the fallback reads while the tick stands still: its records and
// lists, and each character's body at Max as this frame takes it.
void share_with_stall_fallback(TickState& tick, Plugin& state, StallFallback& fallback) {
    tick.stall.last_tick_ms = &tick.last_tick_ms;
    tick.stall.enabled = &state.switches.enabled;
    tick.stall.played = &tick.played;
    tick.stall.followed = &tick.followed;
    tick.stall.stages = &state.stages;
    for (const Character character : kCharacters)
        tick.stall.bodies[character] = max_body_of(character);
    fallback.connect(&tick.stall);
}

void log_stall_shaped(TickState& tick, const StallFallback& fallback) {
    const std::uint32_t shaped = fallback.shaped();
    if (shaped == tick.stall_shaped_seen)
        return;
    log_message("pause menu: %d of its characters shaped",
                static_cast<int>(shaped - tick.stall_shaped_seen));
    tick.stall_shaped_seen = shaped;
}

void note_tick_start(TickState& tick) {
    tick.thread_id.store(platform::current_thread_id());
    tick.last_tick_ms.store(platform::tick_count_ms());
}

void advance_clock(TickState& tick, double seconds) {
    // A frame time that is not a finite, non-negative number would stop every
    // schedule for the rest of the session; such a frame takes no time.
    if (std::isfinite(seconds) && seconds > 0)
        tick.clock += seconds;
}

void write_state_when_due(TickState& tick, Plugin& state) {
    if (state.stages.dirty && tick.clock >= tick.next_state_write) {
        save_stage_state(state.stages, state.data_folder);
        tick.next_state_write = tick.clock + kStateWriteInterval;
    }
}

void install_hooks_once(TickState& tick, Plugin& state) {
    if (tick.hooks_installed)
        return;
    tick.hooks_installed = true;
    install_setter_hook();
    install_pause_hooks(state.stages, state.switches);
}

// A new ped or a new character is played: the old records go to the past
// records, where their bodies are found again if they come back.
void follow_played_ped(TickState& tick, Plugin& state, Character character, std::uintptr_t ped) {
    PedRecord& played = tick.played;
    if (ped == played.ped && character == state.stages.played)
        return;
    if (played.ped != 0 && played.ped == ped)
        give_body_back(played, find_body_block(ped), game_control_setter());
    if (ped != 0 && ped != tick.last_ped_seen) {
        note_new_played_ped(platform::tick_count_ms());
        tick.last_ped_seen = ped;
    }
    move_followed_to_past(tick.followed, tick.past);
    if (played.ped != 0 && !played.written.empty())
        tick.past.push_back(std::move(played));
    while (tick.past.size() > kPastRecordLimit)
        tick.past.pop_front();
    played = PedRecord{};
    played.ped = ped;
    played.model = ped != 0 ? model_pointer(ped) : 0;
    if (character != Character::none && played.model != 0)
        tick.followed.models[character] = played.model;
    tick.followed.next_search = 0;
    state.stages.played.store(character);
}

// The played record first, then the twins, then the other character's peds:
// the order in which the setter's reports and the body table look for a block.
template <typename RecordPointer>
std::vector<RecordPointer> records_in_order(TickState& tick) {
    std::vector<RecordPointer> records{&tick.played};
    for (PedRecord& twin : tick.followed.twins)
        records.push_back(&twin);
    for (PedRecord& other : tick.followed.others)
        records.push_back(&other);
    return records;
}

// The ped's garments may hold its love handles in.
void body_values(const Plugin& state, Character character, int stage, const PedRecord& record,
                 ControlValues& values) {
    const StageRecord& stages = state.stages.records[character];
    const float hold_in = state.clothes.love_hold_in(record.ped) / 100.0f;
    stage_body_values(stage, record.own, hold_in, stages.vanilla, stages.reference,
                      *max_body_of(character), values);
}

void run_body_check_when_due(TickState& tick, Plugin& state, Character character) {
    if (tick.body_check_due <= 0 || tick.clock < tick.body_check_due)
        return;
    tick.body_check_due = -1;
    const StageRecord& record = state.stages.records[character];
    if (record.vanilla == kUnknown || level_report_hook_in_place())
        return;
    const int level = body_level_of(tick.played.own, record.reference);
    if (level != kUnknown && level != record.vanilla)
        state.stages.learn_vanilla(character, level, LevelSource::body_check);
}

// The game's level: its own reports through the hook, and the fitness
// records; between them what the pause menu hooks did, and after them the
// Fitness app's line for the stage.
void follow_game_level(TickState& tick, Plugin& state, Character character) {
    if (!tick.level_hook_installed) {
        tick.level_hook_installed = true;
        install_level_report_hook(state.stages, state.switches.enabled);
    }
    if (level_report_hook_in_place())
        take_level_reports(state.stages);
    pause_menu_step(tick.clock);
    watch_records(character, tick.clock, state.stages, state.switches.enabled);
    fitness_names_step(character, tick.clock, state.stages, state.switches);
}

// The peds whose clothes are fitted this frame, with what the fit reads of
// the settings; what the played character wears goes to the Clothes page.
void fit_clothes_of(Plugin& state, std::span<const ClothesEntry> list, double clock) {
    FitSettings settings;
    settings.played = state.stages.played;
    settings.clothes_fit = state.switches.clothes_fit;
    settings.belly_physics = state.switches.belly_physics;
    settings.arms_avoid_hips = state.switches.arms_avoid_hips;
    settings.change_counter = state.switches.change_counter.load(std::memory_order_relaxed);
    for (const Character character : kCharacters) {
        settings.bodies[character] = max_body_of(character);
        settings.muscle[character] = state.stages.records[character].muscle;
    }
    GameClothes game(state.garments);
    state.clothes.fit_clothes(list, settings, clock, game);
    if (const WornGarments* worn = state.clothes.page_garments())
        show_garments(*worn);
    else
        show_no_garments();
}

// The played character's twins at the played stage, and the other
// character's peds at its own stage.
void shape_followed_peds(TickState& tick, Plugin& state, Character character, int stage,
                         PedGame& game) {
    FollowedPeds& followed = tick.followed;
    if (take_unfollowed_ped_written() && tick.clock - tick.search_reset > kSearchResetInterval) {
        followed.next_search = 0;
        tick.search_reset = tick.clock;
    }
    search_peds(followed, {character, tick.played, state.stages, tick.past, tick.clock}, game);
    const BodyValuesOf twin_values = [&](const PedRecord& twin, ControlValues& values) {
        body_values(state, character, stage, twin, values);
    };
    Shaping for_twins{tick.clock, twin_values, game, tick.maps};
    shape_twins(followed.twins, for_twins);
    const Character other = other_character(character);
    const int other_stage = state.stages.shown_stage(other);
    const BodyValuesOf other_values = [&](const PedRecord& record, ControlValues& values) {
        body_values(state, other, other_stage, record, values);
    };
    Shaping for_others{tick.clock, other_values, game, tick.maps};
    refresh_other_character_peds(followed, other, for_others);
}

// The played ped, then each twin, at the played stage; then each of the
// other character's peds at its stage.
std::vector<ClothesEntry> clothes_list(const TickState& tick, const Plugin& state,
                                       Character character, int stage) {
    std::vector<ClothesEntry> list{{tick.played.ped, character, stage}};
    for (const PedRecord& twin : tick.followed.twins)
        list.push_back({twin.ped, character, stage});
    const Character other = other_character(character);
    for (const PedRecord& record : tick.followed.others)
        list.push_back({record.ped, other, state.stages.shown_stage(other)});
    return list;
}

void shape_peds(TickState& tick, Plugin& state, Character character) {
    PedRecord& played = tick.played;
    played.block = find_body_block(played.ped);
    ControlValues& current = tick.maps.current;
    if (played.block == 0 || !read_controls(played.block, current))
        return;

    if (played.own.empty() && adopt_body(played, tick.past, character, state.stages, current))
        log_message("%s: the body was ours already", character_name(character));

    const bool reported =
        setter_hook_in_place() && take_setter_reports(records_in_order<PedRecord*>(tick));
    if (check_game_writes(played, current, tick.clock) || reported)
        tick.body_check_due = tick.clock + kBodyCheckDelay;
    run_body_check_when_due(tick, state, character);
    run_face_step(false);

    GamePeds game;
    if (!state.switches.enabled) {
        fit_clothes_of(state, {}, tick.clock);
        give_body_back(played, played.block, game_control_setter());
        give_followed_bodies_back(tick.followed, game);
        tick.followed.others.clear();
        tick.past.clear();
        return;
    }

    const int stage = state.stages.shown_stage(character);
    body_values(state, character, stage, played, tick.maps.values);
    apply_body_values(played, played.block, current, tick.maps.values, game_control_setter());
    shape_followed_peds(tick, state, character, stage, game);
    fit_clothes_of(state, clothes_list(tick, state, character, stage), tick.clock);

    if (!fault_flag())
        state.stages.log_stage_if_changed(character, stage);
}

void frame_tick(double seconds) {
    TickState& tick = g_tick;
    Plugin& state = plugin();
    // A host may go on calling the tick for a moment after the shut-down:
    // nothing may touch the game again.
    if (!state.started)
        return;

    note_tick_start(tick);
    StallFallback& fallback = stall_fallback();
    const StallHold hold(fallback);
    if (hold.held())
        share_with_stall_fallback(tick, state, fallback);
    log_stall_shaped(tick, fallback);
    advance_clock(tick, seconds);
    write_state_when_due(tick, state);
    if (!bind_game_image())
        return;
    if (save_watch_active())
        save_slot_step(tick.clock);
    install_hooks_once(tick, state);

    PedHandle handle;
    const Character character = find_played_character(tick.clock, handle);
    const std::uintptr_t ped = character != Character::none ? ped_address(handle) : 0;
    follow_played_ped(tick, state, character, ped);
    // A save slot loaded: the fitness records of the game before are gone.
    if (take_slot_loaded())
        forget_records(tick.clock);
    body_shapes_tick(ped != 0 ? character : Character::none, tick.clock);

    if (ped == 0) {
        fit_clothes_of(state, {}, tick.clock);
        if (setter_hook_in_place())
            take_setter_reports(records_in_order<PedRecord*>(tick));
        watch_records(Character::none, tick.clock, state.stages, state.switches.enabled);
    } else {
        follow_game_level(tick, state, character);
        shape_peds(tick, state, character);
    }
    state.other_character_here.store(!tick.followed.others.empty());
    clothes_page_follow_up(tick.clock, state.data_folder);

    // Whichever game call faulted this frame, the plug-in is off from here on:
    // later frames publish nothing, so the hook keeps what this one publishes.
    if (fault_flag()) {
        log_message("a game call faulted: Ampleform is off until restart");
        notice_message("Ampleform: a game call failed, switched off (Taproot.log)");
    }
    if (setter_hook_in_place())
        publish_body_table(state.switches.enabled, records_in_order<const PedRecord*>(tick));
}

} // namespace

TickState& tick_state() {
    return g_tick;
}

void run_face_step(bool restore) {
    const Plugin& state = plugin();
    FaceInputs inputs{state.data_folder, state.switches.enabled, {}, {}};
    for (const Character character : kCharacters) {
        inputs.shown_stage[character] = state.stages.shown_stage(character);
        const auto body = max_body_of(character);
        inputs.at_max[character] = {body->cheeks, body->jaw, body->chin};
    }
    face_step(g_tick.clock, restore, inputs);
}

void on_frame(void*, double seconds) {
    shielded([seconds] { frame_tick(seconds); });
}

} // namespace ampleform
