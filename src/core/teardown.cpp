/*
 * Stops the plug-in: ends the record search and the save watch, takes out two hooks, gives the
 * played body back and then writes unsaved stages. The started flag makes a repeated call return 0
 * at once. The hooks are removed before the body is given back, and the dirty flag is tested only
 * after that, so a change marked by an earlier step is still written.
 */
#include "core/teardown.h"

#include "core/frame_tick.h"
#include "core/plugin.h"
#include "core/state_store.h"
#include "game/binding.h"
#include "game/guarded_call.h"
#include "game/unhook.h"
#include "peds/body_controls.h"
#include "peds/body_writes.h"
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
void give_bodies_back(TickState& tick) {
    if (bind_state() != BindState::bound || fault_flag() ||
        platform::current_thread_id() != tick.thread_id.load())
        return;
    if (tick.played.ped != 0)
        give_body_back(tick.played, find_body_block(tick.played.ped), game_control_setter());
}

} // namespace

std::uint32_t teardown() {
    Plugin& state = plugin();
    if (!state.started)
        return 0;
    state.started.store(false);
    const std::uint64_t began = platform::tick_count_ms();
    TickState& tick = tick_state();

    stop_record_search();
    remove_save_watch();
    end_pending_load();
    // A failed removal does not stop the teardown: this copy is pinned and the remaining steps
    // still run.
    if (!remove_setter_hook())
        pin_this_copy("the body setter hook is still in use");
    if (!remove_level_report_hook())
        pin_this_copy("the level report hook is still in use");
    give_bodies_back(tick);

    if (state.stages.dirty)
        save_stage_state(state.stages, state.data_folder);
    close_editor(); // saves the bodies that wait for it
    tick.hooks_installed = false;
    tick.level_hook_installed = false;

    // The 64-bit difference is narrowed to 32 bits, which holds about 49 days of milliseconds.
    return static_cast<std::uint32_t>(platform::tick_count_ms() - began);
}

} // namespace ampleform
