/*
 * Writes a jump over the game's thunk so that stat calls reach level_report_hook_body, which
 * passes each one on to the game's routine. For the fat level it first lets night_level choose the
 * value and pushes a report, which take_level_reports later drains into the stages. Installing
 * fills in all that the body loads before the jump goes in; removing puts the saved bytes back and
 * then waits for the threads counted in in_use.
 */
#include "stages/level_report_hook.h"

#include "base/host.h"
#include "game/binding.h"
#include "game/code_patcher.h"
#include "game/guarded_memory.h"
#include "game/offsets.h"
#include "game/unhook.h"
#include "stages/level_reports.h"
#include "stages/record_watcher.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace ampleform {
namespace {

constexpr std::size_t kSiteLength = kLevelReportThunkSite.required.size();
constexpr int kInstallAttempts = 5;
// The filler the game has after its thunk.
constexpr std::uint8_t kBreakpoint = 0xCC;

struct LevelReportHook {
    LevelReportRing reports;
    std::atomic<int> in_use{0};
    std::atomic<bool> in_place{false};
    std::atomic<StatRoutine> routine{nullptr};
    // What the night rules act on, named at install.
    std::atomic<StageModel*> stages{nullptr};
    std::atomic<const Shared<bool>*> enabled{nullptr};
    std::array<std::uint8_t, kSiteLength> saved{};
};

LevelReportHook g_hook;

std::uint64_t level_report_hook_body(std::uint32_t owner, std::uint32_t stat, std::uint32_t value,
                                     std::uint64_t fourth) {
    LevelReportHook& hook = g_hook;
    // Lives until the routine has returned, so removal also waits for calls that are still inside
    // the game's code.
    const InUse inside(hook.in_use);
    if (stat == kFatLevelStat) {
        // Neither pointer is tested for null: installing must have stored both before the thunk
        // leads here.
        value = night_level(owner, value, *hook.stages.load(std::memory_order_acquire),
                            *hook.enabled.load(std::memory_order_acquire), record_watch(),
                            night_queue());
        // Reports the value after the night rules: when the game sets 3 and night_level answers 2,
        // the tick and the routine both get 2.
        hook.reports.push(level_report(owner, value));
    }
    // Calls the routine directly, as going through the patched thunk would lead back into this
    // function.
    return hook.routine.load(std::memory_order_acquire)(owner, stat, value, fourth);
}

void log_not_hooked() {
    log_message("fat level report: game+%X isn't what 1.0.2.1 has: the game's level can't be "
                "held at High",
                static_cast<unsigned>(kLevelReportThunkSite.offset));
}

bool patch_thunk(std::uintptr_t site) {
    std::array<std::uint8_t, kSiteLength> patch;
    // The whole site is filled first and the jump copied over its start, so any bytes past the
    // jump are breakpoints.
    patch.fill(kBreakpoint);
    const auto jump = absolute_jump(reinterpret_cast<std::uintptr_t>(&level_report_hook_body));
    std::copy(jump.begin(), jump.end(), patch.begin());
    for (int attempt = 0; attempt < kInstallAttempts; ++attempt)
        if (patch_code(site, patch.data(), patch.size()))
            return true;
    return false;
}

} // namespace

bool install_level_report_hook(StageModel& stages, const Shared<bool>& enabled) {
    LevelReportHook& hook = g_hook;
    const unsigned site_offset = static_cast<unsigned>(kLevelReportThunkSite.offset);
    // A second call must end here: the site now holds the jump and would fail the comparison with
    // the required bytes.
    if (hook.in_place.load(std::memory_order_acquire)) {
        log_message("fat level report hooked (game+%X)", site_offset);
        return true;
    }
    // The thunk's jump is relative, and both its site and its target are
    // fixed offsets of the image: the bytes are the same wherever it lies.
    const std::uintptr_t site = game_address(kLevelReportThunkSite.offset);
    std::array<std::uint8_t, kSiteLength> found{};
    // An unreadable site and one with other bytes end the same way, with nothing written.
    if (!safe_read(site, found.data(), found.size()) ||
        !std::ranges::equal(found, kLevelReportThunkSite.required)) {
        log_not_hooked();
        return false;
    }
    hook.saved = found;
    hook.stages.store(&stages, std::memory_order_release);
    hook.enabled.store(&enabled, std::memory_order_release);
    hook.routine.store(reinterpret_cast<StatRoutine>(game_address(kLevelReportRoutineSite.offset)),
                       std::memory_order_release);
    // Has to come before the patch, since the first call through the hook may already read a
    // record.
    record_watch().use_memory(game_record_memory());
    if (!patch_thunk(site)) {
        log_not_hooked();
        return false;
    }
    // Set only once the jump is in; draining and removal both do nothing without it.
    hook.in_place.store(true, std::memory_order_release);
    log_message("fat level report hooked (game+%X)", site_offset);
    return true;
}

bool level_report_hook_in_place() {
    return g_hook.in_place.load(std::memory_order_acquire);
}

void take_level_reports(StageModel& stages) {
    if (level_report_hook_in_place())
        learn_reported_levels(g_hook.reports, stages);
}

bool remove_level_report_hook() {
    LevelReportHook& hook = g_hook;
    if (!hook.in_place.load(std::memory_order_acquire))
        return true;
    // On failure in_place stays set, so reports are still drained and removal can be tried again.
    if (!unpatch_site(game_address(kLevelReportThunkSite.offset), hook.saved.data(), kSiteLength))
        return false;
    hook.in_place.store(false, std::memory_order_release);
    // Waits only after the bytes are back, when the thunk sends no new calls in.
    return wait_until_drained(hook.in_use);
}

} // namespace ampleform
