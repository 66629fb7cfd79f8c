// A marked stub over a routine of the test's own: the routine runs whole, then
// the callback; a later copy adopts the stub through its marker; what stops a
// patch, each named by its result; the stub's unwind data.
#include "game/hook_stub.h"
#include "mod_hook.h"
#include "support/recording_host.h"
#include "testbed/executable_memory.h"
#include "testbed/parked_thread.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include <windows.h>

namespace ampleform {
namespace {

// A routine that returns x + 7, whose first 16 bytes are whole instructions
// as a game routine's are: push rbx, push rsi, push rdi, sub rsp 0x20,
// mov rax rcx, add rax 7, two no-operations.
constexpr std::array<std::uint8_t, 24> kAddSeven = {0x53, 0x56, 0x57, 0x48, 0x83, 0xEC, 0x20, 0x48,
                                                    0x89, 0xC8, 0x48, 0x83, 0xC0, 0x07, 0x90, 0x90,
                                                    0x48, 0x83, 0xC4, 0x20, 0x5F, 0x5E, 0x5B, 0xC3};
// The instruction lengths 1+1+1+4+3+4+1+1 add up to 16, so the patch ends between two
// instructions. The stack release, the pops and the return after it stay in place.
constexpr std::size_t kSiteLength = 16;
// The required bytes are a view into kAddSeven, not a copy. Tests pass install the address of
// their own copy of the routine.
constexpr GameSite kSite{0x4321, std::span(kAddSeven.data(), kSiteLength)};
// The marker is an environment variable holding the stub's address in hexadecimal. It belongs to
// the process, so a second MarkedHook can find a stub that another one made.
constexpr const char* kMarker = "AMPLEFORM_TEST_HOOK";
constexpr const char* kOtherMarker = "AMPLEFORM_TEST_OTHER_HOOK";
constexpr const char* kInUse = "the test stub is still in use";
constexpr std::size_t kSubRsp = 3; // where the prologue's stack reservation starts

using Routine = std::uint64_t (*)(std::uint64_t);

// The counters are atomic because the routine, and so the callback, may run on a thread other than
// the one checking them.
std::atomic<int> g_calls{0};
std::atomic<std::uint64_t> g_argument{0};
std::atomic<int> g_other_calls{0};
HANDLE g_hold = nullptr; // while set, the callback waits on it
std::atomic<bool> g_held_inside{false};

// The call is counted before the wait, and g_held_inside is raised before it too, so a test can
// tell that a thread is inside the callback while it is still blocked there.
void count_call(std::uintptr_t argument) {
    g_argument = argument;
    ++g_calls;
    if (g_hold != nullptr) {
        g_held_inside = true;
        WaitForSingleObject(g_hold, INFINITE);
    }
}

void other_callback(std::uintptr_t) {
    ++g_other_calls;
}

void set_marker(const char* name, std::uintptr_t value) {
    // A 64-bit value needs at most 16 hexadecimal digits and a terminator, which fit in 24.
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    SetEnvironmentVariableA(name, text);
}

class HookStubTest : public ::testing::Test {
  protected:
    HookStubTest() : hook(kSite, kMarker, kInUse) {
        std::memcpy(code.at(0), kAddSeven.data(), kAddSeven.size());
        // Environment variables outlast a test. A marker left by an earlier one would name a stub
        // made for a routine that is no longer this one.
        SetEnvironmentVariableA(kMarker, nullptr);
        SetEnvironmentVariableA(kOtherMarker, nullptr);
        g_calls = 0;
        g_other_calls = 0;
        g_argument = 0;
    }
    ~HookStubTest() override {
        SetEnvironmentVariableA(kMarker, nullptr);
        SetEnvironmentVariableA(kOtherMarker, nullptr);
        // Without this reset, a later test's callback could wait on a handle that this test left
        // behind.
        g_hold = nullptr;
        g_held_inside = false;
    }

    StubInstall install(MarkedHook& marked, MarkedHook::Callback callback = &count_call) {
        return marked.install(code.address(), callback);
    }
    // Calls go through the routine's own address, so the same helper runs it plain or patched.
    std::uint64_t call(std::uint64_t x) const {
        return reinterpret_cast<Routine>(code.address())(x);
    }
    // Returns a copy, so bytes taken before a step can be compared with those after it.
    std::vector<std::uint8_t> site_bytes() const { return {code.at(0), code.at(0) + kSiteLength}; }
    std::vector<std::uint8_t> required() const {
        return {kSite.required.begin(), kSite.required.end()};
    }
    // The site as a stub patches it: a jump to its code, then no-operations.
    static std::vector<std::uint8_t> patch_to(const HookStub* stub) {
        const auto jump = absolute_jump(reinterpret_cast<std::uintptr_t>(stub->code));
        std::vector<std::uint8_t> patch(kSiteLength, 0x90);
        std::copy(jump.begin(), jump.end(), patch.begin());
        return patch;
    }

    // Declared before hook and so destroyed after it: the routine's memory is still there while
    // the hook is torn down.
    testing::ExecutableMemory code;
    MarkedHook hook;
    testing::RecordingHost host;
};

TEST_F(HookStubTest, RunsTheRoutineWholeThenTheCallbackWithTheFirstArgument) {
    const StubInstall done = install(hook);
    ASSERT_EQ(done.result, HookResult::done);
    EXPECT_TRUE(done.patched_now);
    const HookStub* stub = hook.stub();
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(site_bytes(), patch_to(stub));
    EXPECT_EQ(std::memcmp(stub->marker, "AMPLFIT1", 8), 0);
    // The stub records which routine it serves, which lets a later copy tell it from a stub made
    // for another one.
    EXPECT_EQ(stub->routine, code.address());
    EXPECT_EQ(stub->patched.load(), 1u);
    EXPECT_EQ(find_marker(kMarker), reinterpret_cast<std::uintptr_t>(stub));
    // The answer depends on the callback given, not just on whether the stub is in place.
    EXPECT_TRUE(hook.calls(&count_call));
    EXPECT_FALSE(hook.calls(&other_callback));

    EXPECT_EQ(call(35), 42u) << "the routine's own result";
    EXPECT_EQ(g_calls.load(), 1);
    // The callback runs after the routine, yet sees 35 as passed in, not the result 42.
    EXPECT_EQ(g_argument.load(), 35u);
    // The count of threads inside must return to 0 after each call, since silence waits for it.
    EXPECT_EQ(stub->in_use.load(), 0);
    EXPECT_TRUE(host.log.empty());
}

TEST_F(HookStubTest, ALaterCopyAdoptsTheStubAndOnlyExchangesTheCallback) {
    ASSERT_TRUE(install(hook).patched_now);
    // Taken after the first install, so the comparison below is with the patched bytes, not the
    // routine's own.
    const auto patched = site_bytes();
    MarkedHook later(kSite, kMarker, kInUse); // a copy of the plug-in loaded again
    const StubInstall adopted = install(later, &other_callback);
    EXPECT_EQ(adopted.result, HookResult::done);
    EXPECT_FALSE(adopted.patched_now) << "nothing is patched twice";
    EXPECT_EQ(later.stub(), hook.stub());
    EXPECT_EQ(site_bytes(), patched);
    EXPECT_TRUE(later.calls(&other_callback));
    // 1 + 7 = 8 still comes from the routine, while only the new callback counts the call: both
    // hooks share one stub, and the stub holds one callback.
    EXPECT_EQ(call(1), 8u);
    EXPECT_EQ(g_other_calls.load(), 1);
    EXPECT_EQ(g_calls.load(), 0);
}

// What the marker may name instead of a stub of ours for this routine.
struct ForeignMarker {
    const char* what;
    std::function<void(const char* marker)> set;
};

TEST_F(HookStubTest, AMarkerNamingAnythingElseIsIgnoredAndANewStubIsMade) {
    testing::ExecutableMemory other_routine;
    std::memcpy(other_routine.at(0), kAddSeven.data(), kAddSeven.size());
    // A genuine stub with a valid marker of its own, so only the routine it serves sets it apart
    // from one that could be adopted.
    MarkedHook other_hook(kSite, kOtherMarker, kInUse);
    ASSERT_EQ(other_hook.install(other_routine.address(), &other_callback).result,
              HookResult::done);
    // A page that ends 100 bytes after the address named: a stub's 224 bytes
    // don't fit.
    void* page = VirtualAlloc(nullptr, 0x2000, MEM_RESERVE, PAGE_NOACCESS);
    // The second page stays reserved, so the readable region ends at offset 0x1000. near_end is at
    // 0xF9C, and reading 224 bytes from there would run 124 bytes into memory that isn't
    // committed.
    VirtualAlloc(page, 0x1000, MEM_COMMIT, PAGE_READWRITE);
    auto* near_end = static_cast<std::uint8_t*>(page) + 0x1000 - 100;
    std::memcpy(near_end, other_hook.stub(), 100);
    // Freed, but still reserved, so that no stub made meanwhile lands there.
    void* freed = VirtualAlloc(nullptr, 0x1000, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    VirtualFree(freed, 0x1000, MEM_DECOMMIT);
    // At 256 bytes this is longer than a stub, so it can't be turned down for its size, only for
    // its content.
    const std::array<std::uint8_t, 256> no_marker{};

    const ForeignMarker cases[] = {
        {"no number", [](const char* m) { SetEnvironmentVariableA(m, "stub!"); }},
        {"a number too long",
         [](const char* m) {
             SetEnvironmentVariableA(m, "1234567890123456789012345678901234567890");
         }},
        {"freed memory",
         [&](const char* m) { set_marker(m, reinterpret_cast<std::uintptr_t>(freed)); }},
        {"a page without the marker",
         [&](const char* m) { set_marker(m, reinterpret_cast<std::uintptr_t>(no_marker.data())); }},
        {"a stub of another routine",
         [&](const char* m) {
             set_marker(m, reinterpret_cast<std::uintptr_t>(other_hook.stub()));
         }},
        {"a region shorter than a stub",
         [&](const char* m) { set_marker(m, reinterpret_cast<std::uintptr_t>(near_end)); }},
    };
    for (const ForeignMarker& foreign : cases) {
        SCOPED_TRACE(foreign.what);
        // The previous round left its patch here. Without the original bytes back, the site would
        // no longer match what a new stub requires.
        std::memcpy(code.at(0), kAddSeven.data(), kAddSeven.size());
        // From the second round on, this is the stub of the round before. Comparing with it shows
        // that a new stub was made rather than the old one found again.
        const std::uintptr_t named_before = find_marker(kMarker);
        foreign.set(kMarker);
        const std::uintptr_t named = find_marker(kMarker);
        MarkedHook copy(kSite, kMarker, kInUse);
        const StubInstall done = install(copy);
        ASSERT_EQ(done.result, HookResult::done);
        EXPECT_TRUE(done.patched_now);
        EXPECT_NE(reinterpret_cast<std::uintptr_t>(copy.stub()), named);
        EXPECT_NE(reinterpret_cast<std::uintptr_t>(copy.stub()), named_before);
        // The bad marker is replaced, so the next copy to load finds the new stub.
        EXPECT_EQ(find_marker(kMarker), reinterpret_cast<std::uintptr_t>(copy.stub()));
        EXPECT_EQ(site_bytes(), patch_to(copy.stub()));
        EXPECT_EQ(call(2), 9u);
    }
    // A rejected address must not be written to either; an exchanged callback or a raised count
    // would show up in these bytes.
    EXPECT_EQ(std::count(no_marker.begin(), no_marker.end(), 0), 256) << "nothing written there";
    EXPECT_EQ(std::memcmp(near_end, other_hook.stub(), 100), 0);
    EXPECT_EQ(reinterpret_cast<Routine>(other_routine.address())(2), 9u);
    // The single call is the direct one just above. The calls in the loop went to count_call.
    EXPECT_EQ(g_other_calls.load(), 1) << "the other routine's stub was left as it was";
    VirtualFree(page, 0, MEM_RELEASE);
    VirtualFree(freed, 0, MEM_RELEASE);
}

TEST_F(HookStubTest, ARoutineOfAnotherBuildIsLeftAloneAndNoStubIsMade) {
    // Byte 1 changes from 0x56 to 0x55, one push for another. The code is still well formed, so
    // only the byte comparison can catch it.
    code.write(1, {0x55});
    const auto changed = site_bytes();
    EXPECT_EQ(install(hook).result, HookResult::site_differs);
    EXPECT_EQ(hook.stub(), nullptr);
    // No marker is published when the site is refused, so a later copy has nothing to adopt.
    EXPECT_EQ(find_marker(kMarker), 0u);
    EXPECT_EQ(site_bytes(), changed);
}

TEST_F(HookStubTest, APatchOverTheAdoptedStubsIsLeftAlone) {
    ASSERT_TRUE(install(hook).patched_now);
    // Another mod hooks the routine after us: its jump over our jump.
    standin::ModHook other(code.address(), 6, reinterpret_cast<const void*>(&other_callback));
    // Taken after the other mod's jump is in place. Writing our patch again would cut that mod out
    // of the chain.
    const auto theirs = site_bytes();
    MarkedHook later(kSite, kMarker, kInUse);
    const StubInstall done = install(later, &other_callback);
    EXPECT_EQ(done.result, HookResult::not_our_patch);
    EXPECT_EQ(site_bytes(), theirs);
    EXPECT_FALSE(later.calls(&other_callback));
    // The stub is found through its marker, but its callback changes only if the site still holds
    // the jump to it. A failed install therefore leaves the earlier callback working.
    EXPECT_EQ(later.stub()->callback.load(), reinterpret_cast<std::uint64_t>(&count_call))
        << "the callback is not exchanged";
}

TEST_F(HookStubTest, AThreadInsideTheFirstBytesKeepsThePatchOutUntilItLeaves) {
    {
        // The thread stands at offset 3, after the three pushes and within the 16 bytes to be
        // replaced. Patching now would make it resume in the middle of the new jump.
        const testing::ParkedThread thread(code, kSubRsp);
        ASSERT_TRUE(thread.parked());
        const StubInstall done = install(hook);
        EXPECT_EQ(done.result, HookResult::thread_inside);
        EXPECT_EQ(site_bytes(), required());
        ASSERT_NE(hook.stub(), nullptr) << "the stub is made before the patch is tried";
        // A stub can exist and be named by the marker while its patch is not in place; this flag
        // tells the two states apart.
        EXPECT_EQ(hook.stub()->patched.load(), 0u);
        // Although install was given this callback, the answer is false, because nothing leads to
        // the stub yet.
        EXPECT_FALSE(hook.calls(&count_call));
    }
    const HookStub* made = hook.stub();
    MarkedHook later(kSite, kMarker, kInUse);
    const StubInstall done = install(later);
    EXPECT_EQ(done.result, HookResult::done);
    // Adopting a stub doesn't rule out patching: this install reuses the stub but writes the jump
    // itself, unlike adoption of one already patched.
    EXPECT_TRUE(done.patched_now);
    EXPECT_EQ(later.stub(), made) << "the stub made before is used";
    EXPECT_EQ(call(0), 7u);
    EXPECT_EQ(g_calls.load(), 1);
}

TEST_F(HookStubTest, SilencedTheStubPassesCallsThroughOnceTheCallbacksInsideHaveLeft) {
    ASSERT_EQ(install(hook).result, HookResult::done);
    // A manual-reset event stays set once signalled, so a callback that starts waiting late still
    // gets through.
    g_hold = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::uint64_t held_result = 0;
    std::thread caller([&] { held_result = call(10); });
    // Silencing before the callback has begun would leave nothing to wait for, and the test would
    // prove nothing.
    while (!g_held_inside.load())
        Sleep(1);
    // The event has to be set from another thread, because silence keeps this one waiting until
    // the callback has left.
    std::thread release([] {
        Sleep(100);
        SetEvent(g_hold);
    });
    const HookRemoval silenced = hook.silence();
    EXPECT_EQ(silenced.result, HookResult::done);
    // The held call left after the event was set, about 100 ms on, so a count of 0 here shows that
    // silence didn't return early.
    EXPECT_EQ(hook.stub()->in_use.load(), 0);
    // Both threads use g_hold, so they must finish before the handle is closed.
    release.join();
    caller.join();
    CloseHandle(g_hold);
    g_hold = nullptr;
    EXPECT_EQ(held_result, 17u);

    EXPECT_FALSE(hook.calls(&count_call));
    // The routine still answers 1 + 7 = 8 through the stub, and the count stays at the one call
    // that was held.
    EXPECT_EQ(call(1), 8u);
    EXPECT_EQ(g_calls.load(), 1) << "no callback after the silence";
    EXPECT_NE(site_bytes(), required()) << "the patch stays";
}

// The frames above the callback, found with the system's unwind data.
struct Frame {
    std::uintptr_t rip;
    std::uintptr_t function; // where the function holding rip begins
};
std::vector<Frame> g_frames;

void walk_the_stack(std::uintptr_t) {
    CONTEXT context;
    // The walk begins in this function, so the first frame recorded is the callback's own, with
    // the stub's further up.
    RtlCaptureContext(&context);
    // The limit ends the walk even if bad unwind data would make it go round in circles.
    for (int step = 0; step < 10; ++step) {
        DWORD64 base = 0;
        PRUNTIME_FUNCTION entry = RtlLookupFunctionEntry(context.Rip, &base, nullptr);
        // Without an entry there is no unwind data to follow. If the stub had none, the walk would
        // stop there and its caller would never be recorded.
        if (entry == nullptr)
            break;
        // BeginAddress is an offset from the base that the lookup returned, so the sum gives the
        // function's absolute start.
        g_frames.push_back({context.Rip, base + entry->BeginAddress});
        void* handler_data = nullptr;
        DWORD64 establisher = 0;
        // Rewrites context to the state of the calling function, which is what the next step looks
        // up. No exception handler is asked for.
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, context.Rip, entry, &context, &handler_data,
                         &establisher, nullptr);
    }
}

// Inlined, it would have no frame and no start address of its own for the walk to find.
[[gnu::noinline]] std::uint64_t call_through(std::uintptr_t routine, std::uint64_t x) {
    const std::uint64_t result = reinterpret_cast<Routine>(routine)(x);
    asm volatile("" ::: "memory"); // the call is no tail call
    return result;
}

TEST_F(HookStubTest, AStackWalkFromTheCallbackPassesThroughTheStubToTheRoutinesCaller) {
    ASSERT_EQ(install(hook, &walk_the_stack).result, HookResult::done);
    g_frames.clear();
    // 3 + 7 = 10 also shows that walking the stack inside the callback leaves the routine's result
    // intact.
    EXPECT_EQ(call_through(code.address(), 3), 10u);
    const auto code_begin = reinterpret_cast<std::uintptr_t>(hook.stub()->code);
    const auto in_stub = std::find_if(g_frames.begin(), g_frames.end(), [&](const Frame& frame) {
        return frame.rip >= code_begin && frame.rip < code_begin + sizeof(HookStub::code);
    });
    ASSERT_NE(in_stub, g_frames.end()) << "the stub's code has a function-table entry";
    // The entry must cover the stub's code from its first byte, or the unwinder would take the
    // prologue to start elsewhere.
    EXPECT_EQ(in_stub->function, code_begin);
    // The next line reads the following frame, so the walk must have gone at least one step beyond
    // the stub.
    ASSERT_NE(in_stub + 1, g_frames.end());
    EXPECT_EQ((in_stub + 1)->function, reinterpret_cast<std::uintptr_t>(&call_through))
        << "unwound through the stub, the caller of the routine comes next";
}

} // namespace
} // namespace ampleform
