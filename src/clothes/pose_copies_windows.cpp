/*
 * Runs a small piece of work after each of two game routines and keeps a fault in it from reaching
 * the game. A callback gets the address of a job, run_guarded calls the matching body under the
 * fault guard, and the body copies the job's fields out and hands them to the shared copy slots
 * with the published pose table. The first fault sets a flag in the counters that turns both
 * callbacks into no-ops. Installing goes pose job first, then copy job, and teardown goes the
 * other way round.
 */
#include "clothes/pose_copies.h"

#include "base/host.h"
#include "clothes/copy_slots.h"
#include "clothes/pose_table.h"
#include "game/binding.h"
#include "game/fault_guard.h"
#include "game/guarded_memory.h"
#include "game/layout.h"
#include "platform/last_error.h"

#include <atomic>
#include <cstring>

namespace ampleform {
namespace {

constexpr const char* kCopyInUse = "a pose's copy is still being worked on";
constinit MarkedHook g_pose_job_hook{kPoseJobSite, "AMPLEFORM_POSEJOB_HOOK", kCopyInUse};
constinit MarkedHook g_copy_job_hook{kCopyJobSite, "AMPLEFORM_COPYJOB_HOOK", kCopyInUse};
// Set once the hooks were tried in this process; a teardown clears it.
std::atomic<bool> g_copy_hooks_tried{false};

// Copies the bytes out, so the address needs no particular alignment for T. Nothing checks that
// the memory is readable, so this belongs inside a guarded body.
template <typename T>
T field(std::uintptr_t object, std::size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const void*>(object + offset), sizeof value);
    return value;
}

// A job in hand; holding is set while this thread holds the slots' flag.
struct JobInHand {
    std::uintptr_t job;
    // Lives in run_guarded's frame, outside the guarded body, so that it can still be read after a
    // fault has cut the body short.
    bool holding = false;
};

void note_guarded(void* data) {
    auto& work = *static_cast<JobInHand*>(data);
    const PoseJobSeen job{field<std::uintptr_t>(work.job, kPoseJobPoseObjectField),
                          field<std::uintptr_t>(work.job, kPoseJobIndexMapField),
                          field<std::uint64_t>(work.job, kPoseJobOwnerField)};
    copy_slots().note_pose_job(pose_tables().published(), job, fit_counters(), work.holding);
}

void patch_guarded(void* data) {
    auto& work = *static_cast<JobInHand*>(data);
    const CopyJobSeen job{field<std::uintptr_t>(work.job, kCopyJobDestinationField),
                          field<std::uint32_t>(work.job, kCopyJobSizeField),
                          field<std::uint64_t>(work.job, kCopyJobOwnerField),
                          field<std::uint8_t>(work.job, kCopyJobReadyField) != 0};
    copy_slots().patch_copy(pose_tables().published(), job, fit_counters(), work.holding);
}

// body under the fault guard, unless a fault has left the copies alone.
void run_guarded(void (*body)(void*), std::uintptr_t job) {
    FitCounters& counters = fit_counters();
    if (counters.copies_faulted.load(std::memory_order_acquire))
        return;
    // Constructed before the guarded body runs and destroyed on leaving the function, so it spans
    // the cleanup after a fault as well.
    const platform::LastErrorKept last_error;
    JobInHand work{job};
    if (guarded_invoke(body, &work))
        return;
    // The slots are released before the flag is set; the flag then makes later callbacks return
    // before they touch the slots.
    copy_slots().release_after_fault(work.holding);
    counters.copies_faulted.store(true, std::memory_order_release);
}

// The stubs' callbacks, on the game's thread that ran the job.
void note_pose_job(std::uintptr_t pose_job) {
    run_guarded(note_guarded, pose_job);
}

void patch_copy(std::uintptr_t copy_job) {
    run_guarded(patch_guarded, copy_job);
}

} // namespace

// The site's required bytes must be readable before the install is tried. The three results that
// only break out of the switch share the last reason.
const char* install_site_hook(MarkedHook& site, MarkedHook::Callback callback) {
    const std::uintptr_t address = game_address(site.site().offset);
    if (!is_readable(address, site.site().required.size()))
        return "unreadable";
    switch (site.install(address, callback).result) {
    case HookResult::done:
        return "";
    case HookResult::not_our_patch:
        return "changed by something else";
    case HookResult::site_differs:
        return "not where 1.0.2.1 has it, or hooked by another mod";
    case HookResult::no_stub_memory:
        return "no memory for the stub";
    case HookResult::thread_inside:
    case HookResult::write_failed:
    case HookResult::still_in_use:
        break;
    }
    return "a game thread stayed inside it";
}

void install_copy_hooks() {
    // The exchange lets one caller through. The flag stays set when an install fails, so a later
    // call doesn't try again until silence_copy_hooks has cleared it.
    if (g_copy_hooks_tried.exchange(true))
        return;
    const char* reason = install_site_hook(g_pose_job_hook, &note_pose_job);
    // An empty reason means success, so the copy job's hook is tried only after the pose job's
    // went in, and a failure of either ends up in the one log line below.
    if (reason[0] == '\0')
        reason = install_site_hook(g_copy_job_hook, &patch_copy);
    if (reason[0] == '\0')
        log_message("clothes: the pose's copies %s%s", "hooked (loose sleeves)", "");
    else
        log_message("clothes: the pose's copies %s%s", "can't be had: ", reason);
}

std::array<HookRemoval, 2> silence_copy_hooks() {
    g_copy_hooks_tried.store(false);
    // Kept in a local so that the copy job's hook is silenced before the pose job's, whatever the
    // order in the returned array.
    const HookRemoval copies = g_copy_job_hook.silence();
    return {copies, g_pose_job_hook.silence()};
}

} // namespace ampleform
