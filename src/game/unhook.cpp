/*
 * Restores a site's bytes, waits for hook code to empty and keeps the library loaded when asked.
 * The unloading flag is set once and not cleared here, so from then on a request to pin neither
 * pins nor logs.
 */
#include "game/unhook.h"

#include "base/host.h"
#include "game/code_patcher.h"
#include "platform/module_pin.h"
#include "platform/system.h"

namespace ampleform {
namespace {

constexpr int kUnpatchAttempts = 200;
constexpr int kDrainPolls = 2000;
constexpr unsigned kDrainSettleMs = 20;

std::atomic<bool> g_unloading{false};

} // namespace

bool unpatch_site(std::uintptr_t site, const std::uint8_t* bytes, std::size_t length) {
    for (int attempt = 0; attempt < kUnpatchAttempts; ++attempt)
        if (patch_code(site, bytes, length))
            return true;
    return false;
}

bool wait_until_drained(const std::atomic<int>& in_use) {
    for (int poll = 0; poll < kDrainPolls && in_use.load(std::memory_order_acquire) > 0; ++poll)
        platform::sleep_ms(1);
    // This pause runs even when the count was already zero; the fresh read after it also catches a
    // thread that came in meanwhile.
    platform::sleep_ms(kDrainSettleMs);
    return in_use.load(std::memory_order_acquire) <= 0;
}

void note_library_unloading() {
    g_unloading.store(true, std::memory_order_release);
}

void pin_this_copy(const char* reason) {
    if (g_unloading.load(std::memory_order_acquire))
        return;
    platform::pin_this_module();
    log_message("unload: %s: this copy stays in memory", reason);
}

} // namespace ampleform
