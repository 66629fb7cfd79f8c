// The plug-in's hooks and how they come out again: a game routine patched
// with a jump to a hook body, the count of threads inside a hook body, and
// keeping this copy of the library in memory while a thread or another mod's
// hook may still lead into it.
#pragma once

#include "game/code_hook_gate.h"
#include "game/code_patcher.h"
#include "game/offsets.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ampleform {

// What became of a hook's installation or removal: done, or the cause that
// stopped it.
enum class HookResult {
    done,
    // The site doesn't hold the bytes build 1.0.2.1 has there.
    site_differs,
    no_stub_memory,
    // A thread stood inside the site at every attempt.
    thread_inside,
    // The threads couldn't be held or the site made writable at any attempt.
    write_failed,
    // Another hook was written over ours since; the site is left as it is.
    not_our_patch,
    // Threads were still inside the hook body when the wait ran out.
    still_in_use,
};

// The cause to report when every attempt of the patcher failed, from the
// last one's result.
HookResult cause_of(PatchResult result);

// A removal's result and, when this copy must stay loaded, why.
struct HookRemoval {
    HookResult result = HookResult::done;
    const char* reason = nullptr;

    bool keeps_this_copy() const { return result != HookResult::done; }
};

// Once a hook is out of the game's path: waits up to about two seconds for
// the threads counted in count to leave; still_in_use with in_use_reason when
// one stays.
HookRemoval wait_until_unused(const std::atomic<int>& count, const char* in_use_reason);

// The way into one hook body and the threads inside it. Callers reach the
// body through a gate (made on the first opening, never freed) that counts
// them in before they enter the library and out after they have left it, and
// that sends them straight on while the hook is closed.
class HookUse {
  public:
    // in_use_reason: what the pin line says while threads stay inside.
    // stack_arguments: how many of the routine's arguments lie on the stack.
    explicit constexpr HookUse(const char* in_use_reason, int stack_arguments = 0)
        : reason_(in_use_reason), stack_arguments_(stack_arguments) {}
    HookUse(const HookUse&) = delete;
    HookUse& operator=(const HookUse&) = delete;

    // The address that leads into body, which is called with the routine's
    // arguments and then the return address of the call into the routine;
    // while closed, calls go on to pass_to. 0 when there is no memory.
    std::uintptr_t open(std::uintptr_t body, std::uintptr_t pass_to);
    // New calls go straight on to pass_to from here on.
    void close();
    // Once closed and out of the game's path: waits up to about two seconds
    // for the threads inside to leave.
    HookRemoval drain() const;
    // A removal that stopped at cause.
    HookRemoval failed(HookResult cause) const;
    int threads_inside() const;

  private:
    std::atomic<HookGate*> gate_{nullptr};
    const char* reason_;
    int stack_arguments_;
};

// What runs a hooked routine while its gate is closed, for a hook without a
// stub of its own.
struct PassTo {
    std::uintptr_t routine = 0;
};

// A game routine whose first bytes are patched with a jump to a hook body,
// then filler. The patch covers the bytes in front of the site's resume
// offset, or all its required bytes when it has none; the jump is the
// absolute one where it fits, else the shorter register jump (rax is free
// at a routine's entry).
class CodeHook {
  public:
    static constexpr std::size_t kLongestSite = 32;

    // with_stub: the routine is reached, while hooked, through a plain stub
    // of the patched bytes (made once, kept for the process).
    constexpr CodeHook(const GameSite& site, std::uint8_t filler, bool with_stub,
                       const char* in_use_reason)
        : site_(site), filler_(filler), with_stub_(with_stub), use_(in_use_reason) {
        if (site.required.size() > kLongestSite)
            throw "a hooked site is longer than the hook keeps";
        if (length() < kRegisterJumpSize)
            throw "a hooked site is too short for a jump";
    }
    CodeHook(const CodeHook&) = delete;
    CodeHook& operator=(const CodeHook&) = delete;

    static constexpr int kInstallAttempts = 5;

    // Hooks the site at address (where the game has it) to body, code of
    // this library, through the hook's gate: the site must hold its required
    // bytes, the patched ones of which are kept for the removal; up to 5
    // attempts of the patcher. done at once while in place. pass_to: what
    // runs the routine while the gate is closed, for a hook without a stub
    // (the stub does with one).
    HookResult install(std::uintptr_t address, std::uintptr_t body, PassTo pass_to = {});
    // The same with a jump straight to target, code that outlives this copy
    // and counts no thread in; up to attempts of the patcher.
    HookResult install_jump(std::uintptr_t address, std::uintptr_t target, int attempts);
    // Closes the gate, so that callers go straight on from here, then writes
    // the kept bytes back, up to 200 attempts, unless the site no longer
    // holds our patch (another mod hooked it after us: left as it is, and
    // logged), then waits for the threads inside.
    HookRemoval remove();
    // The same without the wait, for a hook installed with a jump straight
    // to code that counts no thread in.
    HookRemoval remove_without_wait();

    // While false a hook body passes every call on unchanged.
    bool in_place() const { return in_place_.load(std::memory_order_acquire); }
    // What runs the routine unpatched; 0 without a stub.
    std::uintptr_t stub() const { return stub_.load(std::memory_order_acquire); }
    const HookUse& use() const { return use_; }
    const GameSite& site() const { return site_; }

  private:
    // The bytes the patch covers.
    constexpr std::size_t length() const {
        return site_.resume != 0 ? site_.resume - site_.offset : site_.required.size();
    }
    // Patches the site with a jump to what jump_to names once the site is
    // found as required.
    template <typename JumpTo>
    HookResult hook_site(std::uintptr_t address, int attempts, JumpTo&& jump_to);

    GameSite site_;
    std::uint8_t filler_;
    bool with_stub_;
    HookUse use_;
    std::atomic<bool> in_place_{false};
    std::atomic<std::uintptr_t> stub_{0};
    std::uintptr_t address_ = 0;
    std::array<std::uint8_t, kLongestSite> saved_{};
    std::array<std::uint8_t, kLongestSite> patch_{};
};

// The loader is unloading the library: pinning it is no longer possible.
void note_library_unloading();
// Keeps the library loaded for the rest of the process and says why; does
// nothing while the loader is unloading it.
void pin_this_copy(const char* reason);
// The one rule of the teardown: this copy stays when a removal left a way
// into it (a thread inside, a jump not written back, another mod's hook over
// ours).
void keep_this_copy_if_reached(const HookRemoval& removal);

} // namespace ampleform
