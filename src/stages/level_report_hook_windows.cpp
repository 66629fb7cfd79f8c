#include "stages/level_report_hook.h"

#include "base/host.h"
#include "game/binding.h"
#include "game/code_hook.h"
#include "game/offsets.h"
#include "stages/level_reports.h"
#include "stages/record_watcher.h"

#include <atomic>

namespace ampleform {
namespace {

// The filler the game has after its thunk.
constexpr std::uint8_t kBreakpoint = 0xCC;

struct LevelReportHook {
    LevelReportRing reports;
    std::atomic<StatRoutine> routine{nullptr};
    // What the night rules act on, named at install.
    std::atomic<StageModel*> stages{nullptr};
    std::atomic<const Shared<bool>*> enabled{nullptr};
};

LevelReportHook g_hook;
// No stub: the hook calls the routine the thunk jumps to.
constinit CodeHook g_site{kLevelReportThunkSite, kBreakpoint, false,
                          "the level report hook is still in use"};

// Reached through the hook's gate.
std::uint64_t level_report_hook_body(std::uint32_t owner, std::uint32_t stat, std::uint32_t value,
                                     std::uint64_t fourth) {
    LevelReportHook& hook = g_hook;
    // Its work, a faulting record read included, leaves the last error alone.
    if (stat == kFatLevelStat && g_site.in_place()) {
        value = night_level(owner, value, *hook.stages.load(std::memory_order_acquire),
                            *hook.enabled.load(std::memory_order_acquire), record_watch(),
                            night_queue());
        hook.reports.push(level_report(owner, value));
    }
    return hook.routine.load(std::memory_order_acquire)(owner, stat, value, fourth);
}

} // namespace

bool install_level_report_hook(StageModel& stages, const Shared<bool>& enabled) {
    if (!g_site.in_place()) {
        LevelReportHook& hook = g_hook;
        hook.stages.store(&stages, std::memory_order_release);
        hook.enabled.store(&enabled, std::memory_order_release);
        hook.routine.store(
            reinterpret_cast<StatRoutine>(game_address(kLevelReportRoutineSite.offset)),
            std::memory_order_release);
        record_watch().use_memory(game_record_memory());
        // The thunk's jump is relative, and both its site and its target are
        // fixed offsets of the image: the bytes are the same wherever it lies.
        const HookResult result = g_site.install(
            game_address(kLevelReportThunkSite.offset),
            reinterpret_cast<std::uintptr_t>(&level_report_hook_body),
            PassTo{reinterpret_cast<std::uintptr_t>(hook.routine.load(std::memory_order_relaxed))});
        if (result != HookResult::done) {
            log_message("fat level report: game+%X isn't what 1.0.2.1 has: the game's level "
                        "can't be held at High",
                        static_cast<unsigned>(kLevelReportThunkSite.offset));
            return false;
        }
    }
    log_message("fat level report hooked (game+%X)",
                static_cast<unsigned>(kLevelReportThunkSite.offset));
    return true;
}

bool level_report_hook_in_place() {
    return g_site.in_place();
}

void take_level_reports(StageModel& stages) {
    if (level_report_hook_in_place())
        learn_reported_levels(g_hook.reports, stages);
}

HookRemoval remove_level_report_hook() {
    return g_site.remove();
}

} // namespace ampleform
