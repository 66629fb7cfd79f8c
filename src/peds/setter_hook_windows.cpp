#include "peds/setter_hook.h"

#include "base/host.h"
#include "game/binding.h"
#include "game/code_hook.h"
#include "game/offsets.h"
#include "peds/body_controls.h"
#include "peds/body_table.h"
#include "peds/setter_ring.h"
#include "platform/last_error.h"
#include "shapes/slider_catalogue.h"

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

std::uint64_t setter_hook_body(std::uintptr_t block, std::uint32_t id, float value,
                               std::uint64_t fourth) {
    const InUse inside = g_site.enter();
    const auto caller = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    if (g_site.in_place()) {
        // The game's thread goes on with the last error it had.
        const platform::LastErrorKept last_error;
        if (!in_own_setter_call() && slider_of_control(id) != nullptr) {
            SetterHook& state = hook();
            const std::optional<float> held = state.table.find(block, id);
            state.ring.put({block, caller, id, value, held.has_value()});
            if (held)
                value = *held;
        }
    }
    return stub()(block, id, value, fourth);
}

// Whether the report is the game setting its own body values on this record.
bool is_own_value_write(const SetterReport& report) {
    if (report.caller == game_address(kOwnBodyCaller))
        return true;
    if (report.caller != game_address(kMuscleCaller))
        return false;
    const SliderRow* row = slider_of_control(report.id);
    return row != nullptr && row->kind == SliderKind::muscle;
}

} // namespace

bool install_setter_hook() {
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
            if (report.caller == game_address(kOwnBodyCaller))
                hook().unfollowed_ped_written.store(true, std::memory_order_relaxed);
            return;
        }
        if (!report.replaced || !is_own_value_write(report))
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
