#include "peds/setter_hook.h"

#include "base/host.h"
#include "game/binding.h"
#include "game/code_patcher.h"
#include "game/guarded_memory.h"
#include "game/offsets.h"
#include "game/unhook.h"
#include "peds/body_controls.h"
#include "peds/body_table.h"
#include "peds/setter_ring.h"
#include "shapes/slider_catalogue.h"

#include <array>
#include <atomic>
#include <cmath>

namespace ampleform {
namespace {

constexpr std::size_t kSiteLength = 16;
constexpr int kInstallAttempts = 5;
constexpr float kSameOwnValue = 1e-5f;

struct SetterHook {
    BodyTable table;
    SetterRing ring;
    std::atomic<int> in_use{0};
    std::atomic<bool> in_place{false};
    std::atomic<bool> unfollowed_ped_written{false};
    std::atomic<SetterRoutine> stub{nullptr};
    std::array<std::uint8_t, kSiteLength> live_bytes{};
};

SetterHook g_hook;

SetterHook& hook() {
    return g_hook;
}

std::uint64_t setter_hook_body(std::uintptr_t block, std::uint32_t id, float value,
                               std::uint64_t fourth) {
    SetterHook& state = hook();
    const InUse inside(state.in_use);
    const auto caller = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    if (!in_own_setter_call() && slider_of_control(id) != nullptr) {
        const std::optional<float> held = state.table.find(block, id);
        state.ring.put({block, caller, id, value, held.has_value()});
        if (held)
            value = *held;
    }
    return state.stub.load(std::memory_order_acquire)(block, id, value, fourth);
}

bool patch_setter_site(std::uintptr_t site) {
    std::array<std::uint8_t, kSiteLength> patch;
    patch.fill(0x90);
    const auto jump = absolute_jump(reinterpret_cast<std::uintptr_t>(&setter_hook_body));
    std::copy(jump.begin(), jump.end(), patch.begin());
    for (int attempt = 0; attempt < kInstallAttempts; ++attempt)
        if (patch_code(site, patch.data(), patch.size()))
            return true;
    return false;
}

bool try_install() {
    SetterHook& state = hook();
    if (!game_bytes_are(kBodySetterSite.offset, kBodySetterSite.required.data(),
                        kBodySetterSite.required.size()))
        return false;
    const std::uintptr_t site = game_address(kBodySetterSite.offset);
    if (state.stub.load() == nullptr) {
        if (!safe_read(site, state.live_bytes.data(), kSiteLength))
            return false;
        const std::uintptr_t stub = make_plain_stub(site, state.live_bytes.data(), kSiteLength);
        if (stub == 0)
            return false;
        state.stub.store(reinterpret_cast<SetterRoutine>(stub), std::memory_order_release);
    }
    return patch_setter_site(site);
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
    const bool in_place = try_install();
    hook().in_place.store(in_place, std::memory_order_release);
    if (in_place)
        log_message("body values go in as the game writes them (setter hooked)");
    else
        log_message("setter hook failed: body values are put back after the game writes them");
    return in_place;
}

bool setter_hook_in_place() {
    return hook().in_place.load(std::memory_order_acquire);
}

SetterRoutine setter_routine() {
    return setter_hook_in_place()
               ? hook().stub.load(std::memory_order_acquire)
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

bool remove_setter_hook() {
    SetterHook& state = hook();
    if (!state.in_place.load(std::memory_order_acquire))
        return true;
    if (!unpatch_site(game_address(kBodySetterSite.offset), state.live_bytes.data(), kSiteLength))
        return false;
    state.in_place.store(false, std::memory_order_release);
    return wait_until_drained(state.in_use);
}

} // namespace ampleform
