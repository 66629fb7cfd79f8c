#include "peds/setter_hook.h"

#include "base/host.h"
#include "game/binding.h"
#include "game/code_hook.h"
#include "game/offsets.h"
#include "peds/body_table.h"
#include "peds/setter_ring.h"
#include "platform/thread_flag.h"

#include <atomic>
#include <cmath>

namespace ampleform {
namespace {

constexpr float kSameOwnValue = 1e-5f;
constexpr std::uint8_t kNoOperation = 0x90;

// What every write the hook looks at reads lies on lines of its own, apart
// from what the tick and the reporting threads write: a line written on one
// core is read again from there by every other.
constexpr std::size_t kLine = 64;

struct SetterHook {
    // Where the game's two known calls of the setter return to; written at
    // installation.
    alignas(kLine) std::atomic<std::uintptr_t> own_body_caller{0};
    std::atomic<std::uintptr_t> muscle_caller{0};
    alignas(kLine) BodyTable table;
    alignas(kLine) SetterRing ring;
    alignas(kLine) std::atomic<bool> unfollowed_ped_written{false};
};

SetterHook g_hook;
alignas(kLine) constinit CodeHook g_site{kBodySetterSite, kNoOperation, true,
                                         "the body setter hook is still in use"};
// Set on a thread while the plug-in's own setter call runs.
platform::ThreadFlag g_own_call;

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

// Whether the tick can learn anything from a write of the game's own code:
// its own value where ours went in. A write from where the game applies a
// body onto a ped no published record has raises the flag here, where it is
// seen, rather than in the ring; only when the tick published more records
// than the table lists is it left to the tick's drain.
bool worth_reporting(std::uintptr_t block, std::uintptr_t caller, const SliderControl& control,
                     bool replaced) {
    SetterHook& state = hook();
    if (caller != state.own_body_caller.load(std::memory_order_relaxed))
        return replaced && control.muscle;
    if (replaced)
        return true;
    switch (state.table.follows(block)) {
    case BodyTable::Following::yes:
        return false;
    case BodyTable::Following::no:
        // Read first: once raised, the game's threads only read its line.
        if (!state.unfollowed_ped_written.load(std::memory_order_relaxed))
            state.unfollowed_ped_written.store(true, std::memory_order_relaxed);
        return false;
    case BodyTable::Following::unknown:
        break;
    }
    return true;
}

// The plug-in's value in place of the game's, unless the write is the
// plug-in's own.
[[gnu::noinline]] std::uint64_t held_write(std::uintptr_t block, std::uint32_t id, float held_value,
                                           std::uint64_t fourth, float games_value) {
    return stub()(block, id, g_own_call.is_set() ? games_value : held_value, fourth);
}

// A write from where the game applies a body's own values or its muscle:
// the value held for the block goes in, and the tick hears of it when it can
// learn from it.
[[gnu::noinline]] std::uint64_t own_value_write(std::uintptr_t block, const SliderControl& control,
                                                float value, std::uint64_t fourth,
                                                std::uintptr_t caller) {
    SetterHook& state = hook();
    float held_value = 0;
    const bool held = state.table.find(block, control, held_value);
    if (!g_own_call.is_set()) {
        if (worth_reporting(block, caller, control, held))
            state.ring.put({block, caller, control.id, value, held});
        if (held)
            value = held_value;
    }
    return stub()(block, control.id, value, fourth);
}

// A write of a slider's control from anywhere else: the plug-in's value
// goes in when it holds one for the block. Out of line, so that the writes
// the body lets through at once don't pay for what this keeps in registers.
[[gnu::noinline]] std::uint64_t slider_write_overtaken(std::uintptr_t block,
                                                       const SliderControl& control, float value,
                                                       std::uint64_t fourth) {
    float held_value = 0;
    if (hook().table.find(block, control, held_value))
        return held_write(block, control.id, held_value, fourth, value);
    return stub()(block, control.id, value, fourth);
}

// Every call it makes is its last, so that it needs no frame of its own.
[[gnu::noinline]] std::uint64_t slider_write(std::uintptr_t block, const SliderControl& control,
                                             float value, std::uint64_t fourth,
                                             std::uintptr_t caller) {
    const SetterHook& state = hook();
    if (caller == state.own_body_caller.load(std::memory_order_relaxed) ||
        caller == state.muscle_caller.load(std::memory_order_relaxed))
        return own_value_write(block, control, value, fourth, caller);
    float held_value = 0;
    switch (state.table.find_at_once(block, control, held_value)) {
    case BodyTable::Held::yes:
        return held_write(block, control.id, held_value, fourth, value);
    case BodyTable::Held::no:
        break;
    case BodyTable::Held::overtaken:
        return slider_write_overtaken(block, control, value, fourth);
    }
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
    for (const PedRecord* record : records) {
        writer.follow(record->block);
        if (enabled)
            writer.add(*record);
    }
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

OwnSetterCall::OwnSetterCall() {
    g_own_call.set(true);
}

OwnSetterCall::~OwnSetterCall() {
    g_own_call.set(false);
}

HookRemoval remove_setter_hook() {
    return g_site.remove();
}

} // namespace ampleform
