/*
 * Puts a jump over the first bytes of a game routine, takes it out again, and reports whether
 * threads may still be in the hook's code. Installing checks the live bytes, makes the stub if the
 * hook has one, opens the gate and only then writes the jump. Removing closes the gate first, puts
 * the saved bytes back and then waits for the counted threads to leave. A removal that can't
 * finish carries a reason, with which the module can be pinned in memory.
 */
#include "game/code_hook.h"

#include "base/host.h"
#include "game/code_patcher.h"
#include "game/guarded_memory.h"
#include "platform/module_pin.h"
#include "platform/system.h"

#include <algorithm>

namespace ampleform {
namespace {

constexpr int kRemoveAttempts = 200;
// Polls ask for 1 ms each, so a count that never drops is given up on after about two seconds at
// the earliest.
constexpr int kDrainPolls = 2000;
constexpr unsigned kDrainSettleMs = 20;

constexpr const char* kAnotherHookLeadsHere = "another mod's hook still leads here";

std::atomic<bool> g_unloading{false};

// Waits while inside() says threads are in.
template <typename Inside>
HookRemoval wait_while_inside(Inside&& inside, const char* in_use_reason) {
    for (int poll = 0; poll < kDrainPolls && inside() > 0; ++poll)
        platform::sleep_ms(1);
    // Taken even when the count was zero at once. The count is read again afterwards, so a thread
    // that came in since the last poll is still reported, and one that left during the pause is
    // not.
    platform::sleep_ms(kDrainSettleMs);
    if (inside() > 0)
        return {HookResult::still_in_use, in_use_reason};
    return {};
}

} // namespace

HookResult cause_of(PatchResult result) {
    switch (result) {
    case PatchResult::written:
        return HookResult::done;
    case PatchResult::thread_inside:
        return HookResult::thread_inside;
    case PatchResult::site_changed:
        return HookResult::site_differs;
    case PatchResult::threads_not_held:
    case PatchResult::not_writable:
        break;
    }
    return HookResult::write_failed;
}

HookRemoval wait_until_unused(const std::atomic<int>& count, const char* in_use_reason) {
    return wait_while_inside([&count] { return count.load(std::memory_order_acquire); },
                             in_use_reason);
}

// The gate is made once and reused by later installations; 0 means there was none to be had, and
// hook_site then writes nothing.
std::uintptr_t HookUse::open(std::uintptr_t body, std::uintptr_t pass_to) {
    HookGate* gate = gate_.load(std::memory_order_acquire);
    if (gate == nullptr) {
        gate = HookGate::make(stack_arguments_);
        if (gate == nullptr)
            return 0;
        gate_.store(gate, std::memory_order_release);
    }
    gate->open(body, pass_to);
    return gate->entry();
}

void HookUse::close() {
    if (HookGate* gate = gate_.load(std::memory_order_acquire))
        gate->close();
}

int HookUse::threads_inside() const {
    const HookGate* gate = gate_.load(std::memory_order_acquire);
    return gate != nullptr ? gate->threads_inside() : 0;
}

HookRemoval HookUse::drain() const {
    return wait_while_inside([this] { return threads_inside(); }, reason_);
}

HookRemoval HookUse::failed(HookResult cause) const {
    return {cause, cause == HookResult::not_our_patch ? kAnotherHookLeadsHere : reason_};
}

// The site's live bytes must be the required ones; the stub, when the hook
// has one, is made from them, and jump_to names what the patch leads to (0:
// no memory for it).
template <typename JumpTo>
HookResult CodeHook::hook_site(std::uintptr_t address, int attempts, JumpTo&& jump_to) {
    if (in_place())
        return HookResult::done;
    std::array<std::uint8_t, kLongestSite> live{};
    if (!safe_read(address, live.data(), site_.required.size()) ||
        !std::equal(site_.required.begin(), site_.required.end(), live.begin()))
        return HookResult::site_differs;
    // A stub made by an earlier installation in this process still holds
    // these very bytes.
    if (with_stub_ && stub() == 0) {
        const std::uintptr_t stub = make_plain_stub(address, live.data(), length());
        if (stub == 0)
            return HookResult::no_stub_memory;
        stub_.store(stub, std::memory_order_release);
    }
    // Runs after the stub is stored, because install's jump_to reads stub() as the gate's way past
    // the body.
    const std::uintptr_t target = jump_to();
    if (target == 0)
        return HookResult::no_stub_memory;
    address_ = address;
    saved_ = live;
    // Filler covers what the jump leaves over: a 16-byte site gets the 14-byte jump and 2 filler
    // bytes, a 13-byte site the 12-byte jump and 1. The shorter form overwrites rax.
    patch_.fill(filler_);
    const auto put_jump = [this](const auto& jump) {
        std::copy(jump.begin(), jump.end(), patch_.begin());
    };
    if (length() >= kAbsoluteJumpSize)
        put_jump(absolute_jump(target));
    else
        put_jump(register_jump(target));

    // Passing the saved bytes as expected catches a site that changed since it was read above.
    const PatchResult result =
        patch_code_attempts(attempts, address, patch_.data(), length(), saved_.data());
    if (result != PatchResult::written) {
        use_.close(); // nothing leads to the gate
        return cause_of(result);
    }
    in_place_.store(true, std::memory_order_release);
    return HookResult::done;
}

HookResult CodeHook::install(std::uintptr_t address, std::uintptr_t body, PassTo pass_to) {
    return hook_site(address, kInstallAttempts,
                     [&] { return use_.open(body, with_stub_ ? stub() : pass_to.routine); });
}

// The jump goes to target without opening a gate, so use_ doesn't count the threads that take it.
HookResult CodeHook::install_jump(std::uintptr_t address, std::uintptr_t target, int attempts) {
    return hook_site(address, attempts, [target] { return target; });
}

HookRemoval CodeHook::remove() {
    if (!in_place())
        return {};
    const HookRemoval written = remove_without_wait();
    return written.keeps_this_copy() ? written : use_.drain();
}

HookRemoval CodeHook::remove_without_wait() {
    if (!in_place())
        return {};
    // Stays false even if the write below fails, so a second removal returns an empty result: the
    // first result is the one to act on.
    in_place_.store(false, std::memory_order_release);
    // Closed before the write, so that callers bypass the body even if the jump can't be taken
    // out.
    use_.close();
    const PatchResult result =
        patch_code_attempts(kRemoveAttempts, address_, saved_.data(), length(), patch_.data());
    if (result == PatchResult::site_changed) {
        log_message("game+%X was hooked over by another mod: its hook is left in place and ours "
                    "passes through",
                    static_cast<unsigned>(site_.offset));
        return use_.failed(HookResult::not_our_patch);
    }
    if (result != PatchResult::written)
        return use_.failed(cause_of(result));
    return {};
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

void keep_this_copy_if_reached(const HookRemoval& removal) {
    if (removal.keeps_this_copy())
        pin_this_copy(removal.reason);
}

} // namespace ampleform
