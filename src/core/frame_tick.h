// The per-frame callback: the plug-in's main loop, run by the host on the
// game's script thread once per frame.
#pragma once

#include "base/shared_value.h"
#include "peds/followed_peds.h"
#include "peds/ped_record.h"
#include "peds/stall_fallback.h"

#include <cstdint>
#include <deque>

namespace ampleform {

inline constexpr std::size_t kPastRecordLimit = 16;

struct TickState {
    // Seconds summed from the host's frame times; every schedule runs on it.
    double clock = 0;
    // The thread of the latest tick: only it may call the game.
    Shared<std::uint32_t> thread_id{0};
    // System milliseconds at the start of the latest tick, to tell a stall.
    Shared<std::uint64_t> last_tick_ms{0};
    double next_state_write = 0;

    // The ped being played, and peds followed before (oldest first), where a
    // body shaped earlier is found again.
    PedRecord played;
    std::deque<PedRecord> past;
    // The played ped seen last: a new one means the world may have reloaded.
    std::uintptr_t last_ped_seen = 0;
    // The played character's twins and the other character's peds.
    FollowedPeds followed;
    // What the frame reads each body into and works its values out in.
    BodyMaps maps;
    // When the game's writes to a ped nobody follows last made a search due.
    double search_reset = -1;

    // What the stall fallback reads of the tick's while the tick stands
    // still, and the fallback's count of peds shaped as last logged.
    StallScene stall;
    std::uint32_t stall_shaped_seen = 0;

    double body_check_due = -1;
    bool hooks_installed = false;
    bool level_hook_installed = false;
};

TickState& tick_state();

// The face step with the switches, stages and bodies at Max of now; restore
// gives every face the game's own back. On the tick's thread only.
void run_face_step(bool restore);

// The frame callback registered with the host.
void on_frame(void* callback_ctx, double seconds);

} // namespace ampleform
