#include "core/frame_tick.h"

#include "core/plugin.h"
#include "core/shielded.h"
#include "core/state_store.h"
#include "platform/system.h"

#include <cmath>

namespace ampleform {
namespace {

TickState g_tick;

constexpr double kStateWriteInterval = 2.0;

void frame_tick(double seconds) {
    TickState& tick = g_tick;
    Plugin& state = plugin();

    tick.thread_id = platform::current_thread_id();
    tick.last_tick_ms = platform::tick_count_ms();

    // A frame time that is not a finite, non-negative number would stop every
    // schedule for the rest of the session; such a frame takes no time.
    if (std::isfinite(seconds) && seconds > 0)
        tick.clock += seconds;

    if (state.stages.dirty && tick.clock >= tick.next_state_write) {
        save_stage_state(state.stages, state.data_folder);
        tick.next_state_write = tick.clock + kStateWriteInterval;
    }

    // Not bound to the game image: no game work this frame.
}

} // namespace

TickState& tick_state() {
    return g_tick;
}

void on_frame(void*, double seconds) {
    shielded([seconds] { frame_tick(seconds); });
}

} // namespace ampleform
