// A game routine hooked through a marked stub: the routine's first bytes jump
// to the stub, which runs the routine whole through a trampoline of those
// bytes and then calls a callback with the routine's first argument. The stub
// is a page of its own that is never freed and is named in an environment
// variable, so that a later copy of the plug-in in the same process adopts
// it, finds the routine still jumping to it and only exchanges the callback:
// nothing is patched twice, and the patch stays for the life of the process.
// The stub's unwind data is registered, so that stack walks and exceptions
// pass through it.
#pragma once

#include "game/code_hook.h"
#include "game/offsets.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ampleform {

inline constexpr std::size_t kHookStubSize = 4096;
// The stub's fields and code, which a copy checks before it adopts one.
inline constexpr std::size_t kHookStubHeadSize = 0xE0;
inline constexpr char kHookStubMarker[8] = {'A', 'M', 'P', 'L', 'F', 'I', 'T', '1'};

// The page as every copy of the plug-in lays it out.
struct HookStub {
    char marker[8];
    std::uint64_t routine;
    // Changed only by exchange; 0 passes every call straight through.
    std::atomic<std::uint64_t> callback;
    // Raised before the callback is read, so that whoever clears the callback
    // and then sees 0 here knows no thread can still enter the old one.
    std::atomic<int> in_use;
    // 1 once the routine's first bytes jump to the code.
    std::atomic<std::uint32_t> patched;
    std::uint64_t trampoline;
    // The code's function-table entry (begin, end, unwind data), offsets in the page.
    std::uint32_t function_entry[3];
    std::uint8_t unwind_info[12];
    std::uint8_t code[0x60];
    // The routine's first bytes, then an absolute jump to the rest of it.
    std::uint8_t trampoline_code[kHookStubHeadSize - 0xA0];
};
static_assert(sizeof(int) == 4 && std::atomic<int>::is_always_lock_free &&
              std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(offsetof(HookStub, callback) == 0x10 && offsetof(HookStub, in_use) == 0x18 &&
                  offsetof(HookStub, patched) == 0x1C && offsetof(HookStub, trampoline) == 0x20 &&
                  offsetof(HookStub, function_entry) == 0x28 &&
                  offsetof(HookStub, unwind_info) == 0x34 && offsetof(HookStub, code) == 0x40 &&
                  offsetof(HookStub, trampoline_code) == 0xA0 && sizeof(HookStub) == 0xE0,
              "every copy of the plug-in reads a stub at these offsets");

// What an installation did.
struct StubInstall {
    // done, or why nothing was patched: the site not as build 1.0.2.1 has it
    // (site_differs), a patch there that isn't this stub's (not_our_patch),
    // no_stub_memory, or every attempt failed (thread_inside, write_failed).
    HookResult result = HookResult::done;
    // The routine was patched by this installation, not found patched.
    bool patched_now = false;
};

class MarkedHook {
  public:
    using Callback = void (*)(std::uintptr_t first_argument);

    // marker_variable: the environment variable that names the stub.
    constexpr MarkedHook(const GameSite& site, const char* marker_variable,
                         const char* in_use_reason)
        : site_(site), marker_variable_(marker_variable), in_use_reason_(in_use_reason) {
        if (site.required.size() > CodeHook::kLongestSite)
            throw "a hooked site is longer than the stub holds";
    }
    MarkedHook(const MarkedHook&) = delete;
    MarkedHook& operator=(const MarkedHook&) = delete;

    // Adopts the stub the marker names (when it is one of ours for this
    // routine) or makes one, patches the routine at address (where the game
    // has it) unless it jumps to the stub already, up to 20 attempts back to
    // back, and sets the stub's callback.
    StubInstall install(std::uintptr_t address, Callback callback);
    // Whether the routine jumps to the stub and the stub calls callback.
    bool calls(Callback callback) const;
    // The stub passes every call straight through from here on; waits for the
    // threads inside the callback. Stub and patch stay.
    HookRemoval silence();
    // The stub's page; nullptr while none is known.
    HookStub* stub() const { return stub_.load(std::memory_order_acquire); }
    const GameSite& site() const { return site_; }

  private:
    std::size_t length() const { return site_.required.size(); }
    HookStub* adoptable(std::uintptr_t address) const;
    HookStub* make_stub(std::uintptr_t address) const;

    GameSite site_;
    const char* marker_variable_;
    const char* in_use_reason_;
    std::atomic<HookStub*> stub_{nullptr};
};

} // namespace ampleform
