/*
 * Connects the game's pose routine to the shaping code and contains faults raised there. The stub
 * calls on_pose with the pose object, which runs shape_pose under the fault guard on the published
 * tables; if that faults, publishing is stopped and the game's pose is put back. Installing this
 * hook also installs the copy hooks, so it has to succeed first.
 */
#include "clothes/pose_hook.h"

#include "base/host.h"
#include "clothes/pose_copies.h"
#include "clothes/pose_table.h"
#include "clothes/shape_pose.h"
#include "game/binding.h"
#include "game/fault_guard.h"
#include "game/guarded_memory.h"
#include "game/hook_stub.h"
#include "peds/stall_game.h"
#include "platform/last_error.h"

namespace ampleform {
namespace {

constinit MarkedHook g_pose_hook{kPoseRoutineSite, "AMPLEFORM_POSE_HOOK",
                                 "a pose is still being worked on"};

// While the tick stands still, the stall fallback first keeps the
// characters' peds shaped; then the pose's own work.
void shape_guarded(void* pose) {
    stall_fallback_due();
    shape_pose(pose_tables(), fit_counters(), game_address(kPoseRefreshSite.offset),
               {g_pose_hook.stub(), game_address(kPoseJobCallSite)},
               *static_cast<PoseInHand*>(pose));
}

void put_back_guarded(void* pose) {
    put_game_pose_back(*static_cast<const PoseInHand*>(pose));
}

// The stub's callback, on the game's thread that ran the pose routine.
void on_pose(std::uintptr_t pose_object) {
    const platform::LastErrorKept last_error;
    // Declared outside the guarded call, so what shape_pose had recorded in it before a fault is
    // there for putting the pose back.
    PoseInHand pose;
    pose.pose_object = pose_object;
    if (guarded_invoke(shape_guarded, &pose))
        return;
    // Unpublishing comes first, so that poses starting on other threads find no table while this
    // one is put back. The restore has its own guard, as it writes to the same pose that has just
    // faulted; its result is not used.
    pose_tables().fault_while_posing();
    guarded_invoke(put_back_guarded, &pose);
}

bool game_has_site(const GameSite& site) {
    return game_bytes_are(site.offset, site.required.data(), site.required.size());
}

} // namespace

const char* install_pose_hook() {
    // Both routines are compared with their expected bytes before anything is patched, so a
    // mismatch leaves the game's code as it was.
    if (!game_has_site(kBoneLookupSite) || !game_has_site(kPoseRefreshSite))
        return "the game's skeleton routines aren't where 1.0.2.1 has them";
    const StubInstall done = g_pose_hook.install(game_address(kPoseRoutineSite.offset), &on_pose);
    switch (done.result) {
    case HookResult::done:
        break;
    case HookResult::not_our_patch:
        return "the game's pose routine was changed by something else";
    case HookResult::site_differs:
        return "the game's pose routine is hooked by another mod (Kindler's face/fit/bounce?)";
    case HookResult::no_stub_memory:
        return "no memory for the stub";
    case HookResult::thread_inside:
    case HookResult::write_failed:
    case HookResult::still_in_use:
        return "a game thread stayed inside the pose routine";
    }
    if (done.patched_now)
        log_message("clothes: pose hook in place (stub %p)",
                    static_cast<const void*>(g_pose_hook.stub()->code));
    // Its outcome is only logged: the pose hook counts as installed even when the copies can't be
    // hooked.
    install_copy_hooks();
    return "";
}

bool pose_hook_ready() {
    return g_pose_hook.calls(&on_pose);
}

HookRemoval silence_pose_hook() {
    return g_pose_hook.silence();
}

} // namespace ampleform
