#include "peds/setter_hook.h"

#include "base/host.h"
#include "game/binding.h"
#include "game/code_hook.h"
#include "game/offsets.h"
#include "peds/body_controls.h"
#include "peds/body_table.h"
#include "peds/setter_ring.h"

#include <atomic>
#include <cmath>

namespace ampleform {
namespace {

constexpr float kSameOwnValue = 1e-5f;
constexpr std::uint8_t kNoOperation = 0x90;

struct SetterHook {
    BodyTable table;
    SetterRing ring;
    std::atomic<bool> unfollowed_ped_written{false};
    // Where the game's two known calls of the setter return to.
    std::atomic<std::uintptr_t> own_body_caller{0};
    std::atomic<std::uintptr_t> muscle_caller{0};
};

SetterHook g_hook;
constinit CodeHook g_site{kBodySetterSite, kNoOperation, true,
                          "the body setter hook is still in use"};

SetterHook& hook() {
    return g_hook;
}

SetterRoutine stub() {
    return reinterpret_cast<SetterRoutine>(g_site.stub());
}

// The game setting a body's own values: every write from where it applies a
// body, and the muscle writes from where it applies muscle.
bool is_own_value_write(std::uintptr_t caller, bool muscle) {
    const SetterHook& state = hook();
    return caller == state.own_body_caller.load(std::memory_order_relaxed) ||
           (muscle && caller == state.muscle_caller.load(std::memory_order_relaxed));
}

// Whether the tick can learn anything from the write: the game's own value
// where ours went in, or (from where the game applies a body) that the ped
// may be one nobody follows. Nothing else is put in the ring.
bool worth_reporting(std::uintptr_t caller, const SliderControl& control, bool replaced) {
    if (caller == hook().own_body_caller.load(std::memory_order_relaxed))
        return true;
    return replaced && is_own_value_write(caller, control.muscle);
}

// A write the hook does something with: the value held for the block goes
// in, and the tick hears of it when it can learn from it; the plug-in's own
// calls go through as they are.
struct TakenWrite {
    std::uintptr_t block;
    const SliderControl& control;
    float value;
    bool held;
    float held_value;
    std::uintptr_t caller;
};

[[gnu::noinline]] float value_to_set(const TakenWrite& write) {
    if (in_own_setter_call())
        return write.value;
    if (worth_reporting(write.caller, write.control, write.held))
        hook().ring.put({write.block, write.caller, write.control.id, write.value, write.held});
    return write.held ? write.held_value : write.value;
}

// A write of a slider's control. Out of line, and calling nothing on the way
// that lets the write through untouched, so that way costs no more than a
// look at the table.
[[gnu::noinline]] std::uint64_t slider_write(std::uintptr_t block, const SliderControl& control,
                                             float value, std::uint64_t fourth,
                                             std::uintptr_t caller) {
    SetterHook& state = hook();
    float held_value = 0;
    const bool held = state.table.find(block, control, held_value);
    if (held || caller == state.own_body_caller.load(std::memory_order_relaxed) ||
        caller == state.muscle_caller.load(std::memory_order_relaxed))
        value = value_to_set({block, control, value, held, held_value, caller});
    return stub()(block, control.id, value, fourth);
}

// Reached through the hook's gate, which passes the game's return address.
// Nothing here may change the thread's last error: the game's setter runs
// next with the one its caller left. Most of the game's writes are of
// controls no slider drives: they go on at once.
std::uint64_t setter_hook_body(std::uintptr_t block, std::uint32_t id, float value,
                               std::uint64_t fourth, std::uintptr_t caller) {
    if (g_site.in_place())
        if (const SliderControl* control = slider_control(id))
            return slider_write(block, *control, value, fourth, caller);
    return stub()(block, id, value, fourth);
}

} // namespace

bool install_setter_hook() {
    SetterHook& state = hook();
    state.own_body_caller.store(game_address(kOwnBodyCaller), std::memory_order_relaxed);
    state.muscle_caller.store(game_address(kMuscleCaller), std::memory_order_relaxed);
    const bool in_place =
        g_site.install(game_address(kBodySetterSite.offset),
                       reinterpret_cast<std::uintptr_t>(&setter_hook_body)) == HookResult::done;
    if (in_place)
        log_message("body values go in as the game writes them (setter hooked)");
    else
        log_message("setter hook failed: body values are put back after the game writes them");
    return in_place;
}

bool setter_hook_in_place() {
    return g_site.in_place();
}

SetterRoutine setter_routine() {
    return setter_hook_in_place()
               ? stub()
               : reinterpret_cast<SetterRoutine>(game_address(kBodySetterSite.offset));
}

void publish_body_table(bool enabled, std::span<const PedRecord* const> records) {
    BodyTable::Writer writer(hook().table);
    if (!enabled)
        return;
    for (const PedRecord* record : records)
        writer.add(*record);
}

bool take_setter_reports(std::span<PedRecord* const> records) {
    bool played_changed = false;
    hook().ring.drain([&](const SetterReport& report) {
        PedRecord* owner = nullptr;
        for (PedRecord* record : records) {
            if (record->block != 0 && record->block == report.block) {
                owner = record;
                break;
            }
        }
        if (owner == nullptr) {
            if (report.caller == hook().own_body_caller.load(std::memory_order_relaxed))
                hook().unfollowed_ped_written.store(true, std::memory_order_relaxed);
            return;
        }
        const SliderControl* control = slider_control(report.id);
        if (!report.replaced || control == nullptr ||
            !is_own_value_write(report.caller, control->muscle))
            return;
        const auto own = owner->own.find(report.id);
        if (own != owner->own.end() && std::fabs(own->second - report.value) <= kSameOwnValue)
            return;
        owner->own[report.id] = report.value;
        if (owner == records.front())
            played_changed = true;
    });
    return played_changed;
}

bool take_unfollowed_ped_written() {
    return hook().unfollowed_ped_written.exchange(false, std::memory_order_relaxed);
}

HookRemoval remove_setter_hook() {
    return g_site.remove();
}

} // namespace ampleform
