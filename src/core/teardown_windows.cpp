#include "core/teardown.h"

#include "clothes/garments_file.h"
#include "clothes/pose_copies.h"
#include "clothes/pose_hook.h"
#include "core/frame_tick.h"
#include "core/plugin.h"
#include "core/state_store.h"
#include "faces/face_detour.h"
#include "game/binding.h"
#include "game/code_hook.h"
#include "game/guarded_call.h"
#include "gameui/fitness_app.h"
#include "gameui/pause_hooks.h"
#include "peds/body_controls.h"
#include "peds/body_writes.h"
#include "peds/game_peds.h"
#include "peds/setter_hook.h"
#include "persist/save_slots.h"
#include "persist/save_watch.h"
#include "platform/system.h"
#include "shapes/body_shapes_page.h"
#include "stages/level_report_hook.h"
#include "stages/record_watcher.h"

namespace ampleform {
namespace {

// Only the tick's thread may call the game, and only while the game is bound
// and no call has faulted.
bool may_call_game(const TickState& tick) {
    return bind_state() == BindState::bound && !fault_flag() &&
           platform::current_thread_id() == tick.thread_id.load();
}

// The game's texts first, then the bodies and faces.
void give_game_back(TickState& tick) {
    if (!may_call_game(tick))
        return;
    give_row_texts_back();
    undo_fitness_text();
    if (tick.played.ped != 0)
        give_body_back(tick.played, find_body_block(tick.played.ped), game_control_setter());
    GamePeds game;
    give_followed_bodies_back(tick.followed, game);
    run_face_step(true);
}

// The code hooks the tick installs. Every teardown takes out what is in,
// whatever ran since the last one, and clears the tick's once-only flags so
// that a later start installs again.
void take_code_hooks_out(TickState& tick) {
    keep_this_copy_if_reached(remove_setter_hook());
    keep_this_copy_if_reached(remove_level_report_hook());
    keep_this_copy_if_reached(remove_pause_weight_hook());
    keep_this_copy_if_reached(remove_pause_row_hook());
    tick.hooks_installed = false;
    tick.level_hook_installed = false;
}

// The copies of poses first: their hooks serve the pose hook's work.
void silence_pose_copies() {
    for (const HookRemoval& removal : silence_copy_hooks())
        keep_this_copy_if_reached(removal);
}

} // namespace

std::uint32_t teardown() {
    Plugin& state = plugin();
    TickState& tick = tick_state();
    if (!state.started) {
        // A tick already under way while the plug-in stopped may have hooked again.
        silence_pose_copies();
        keep_this_copy_if_reached(silence_pose_hook());
        take_code_hooks_out(tick);
        remove_face_detour();
        return 0;
    }
    state.started.store(false);
    const std::uint64_t began = platform::tick_count_ms();

    // The pose copies' hooks are silenced first, before the pose hook whose
    // work they copy. The pose hooks' stubs and patches stay in the game's
    // code, passing through; with the pose hook the stall fallback stops.
    silence_pose_copies();
    keep_this_copy_if_reached(silence_pose_hook());
    stop_record_search();
    keep_this_copy_if_reached(remove_save_watch());
    end_pending_load();
    take_code_hooks_out(tick);
    give_game_back(tick);
    // The faces went back through it; its stub outlives this copy, so no
    // thread inside it is waited for.
    remove_face_detour();

    if (state.stages.dirty)
        save_stage_state(state.stages, state.data_folder);
    if (state.garments.changed())
        write_garments_file(state.data_folder, state.garments);
    if (!close_editor()) // saves the bodies that wait for it
        pin_this_copy("the Body Shapes editor is still in use");

    return static_cast<std::uint32_t>(platform::tick_count_ms() - began);
}

} // namespace ampleform
