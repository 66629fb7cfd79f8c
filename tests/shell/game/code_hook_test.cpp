// A hook over a routine of the test's own: installed, taken out, and what
// stops either, each named by its result.
#include "game/code_hook.h"
#include "mod_hook.h"
#include "support/recording_host.h"
#include "testbed/executable_memory.h"
#include "testbed/parked_thread.h"

#include <array>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>
#include <windows.h>

namespace ampleform {
namespace {

// A routine that returns 3x + 1, whose first 16 bytes are whole instructions
// as a game routine's are: push rbx, push rsi, push rdi, sub rsp 0x20,
// mov rax rcx, lea rax [rax + 2rax], two no-operations.
constexpr std::array<std::uint8_t, 28> kTripleAndOne = {
    0x53, 0x56, 0x57, 0x48, 0x83, 0xEC, 0x20, 0x48, 0x89, 0xC8, 0x48, 0x8D, 0x04, 0x40,
    0x90, 0x90, 0x48, 0xFF, 0xC0, 0x48, 0x83, 0xC4, 0x20, 0x5F, 0x5E, 0x5B, 0xC3, 0xCC};
constexpr std::size_t kSiteLength = 16;
constexpr GameSite kSite{0x1234, std::span(kTripleAndOne.data(), kSiteLength)};
constexpr const char* kInUse = "the test hook is still in use";
// The 14-byte jump of our patch is one instruction of 6 bytes and its target.
constexpr std::size_t kJumpInstruction = 6;

using Routine = std::uint64_t (*)(std::uint64_t);

// What the hook bodies reach.
CodeHook* g_hook = nullptr;
HANDLE g_hold = nullptr; // while set, a call waits inside the hook body on it
std::atomic<bool> g_held_inside{false};
bool g_throw = false; // while set, the hook body throws
std::uintptr_t g_mod_trampoline = 0;

std::uint64_t hook_body(std::uint64_t x) {
    const auto stub = reinterpret_cast<Routine>(g_hook->stub());
    if (!g_hook->in_place())
        return stub(x);
    if (g_throw)
        throw std::runtime_error("thrown inside the hook body");
    if (g_hold != nullptr) {
        g_held_inside = true;
        WaitForSingleObject(g_hold, INFINITE);
    }
    return stub(x) + 1000;
}

std::uint64_t mod_detour(std::uint64_t x) {
    return reinterpret_cast<Routine>(g_mod_trampoline)(x) + 100000;
}

class CodeHookTest : public ::testing::Test {
  protected:
    CodeHookTest() : hook(kSite, 0x90, true, kInUse) {
        std::memcpy(code.at(0), kTripleAndOne.data(), kTripleAndOne.size());
        g_hook = &hook;
    }
    ~CodeHookTest() override {
        g_hook = nullptr;
        g_hold = nullptr;
        g_held_inside = false;
        g_throw = false;
    }

    HookResult install() { return hook.install(code.address(), body()); }
    std::uint64_t call(std::uint64_t x) const {
        return reinterpret_cast<Routine>(code.address())(x);
    }
    std::vector<std::uint8_t> site_bytes() const { return {code.at(0), code.at(0) + kSiteLength}; }
    static std::uintptr_t body() { return reinterpret_cast<std::uintptr_t>(&hook_body); }

    testing::ExecutableMemory code;
    CodeHook hook;
    testing::RecordingHost host;
};

TEST_F(CodeHookTest, LeadsToTheBodyUntilRemovedAndTheStubRunsTheRoutine) {
    ASSERT_EQ(install(), HookResult::done);
    EXPECT_TRUE(hook.in_place());
    EXPECT_EQ(call(5), 1016u);
    EXPECT_EQ(reinterpret_cast<Routine>(hook.stub())(5), 16u);
    EXPECT_EQ(site_bytes()[14], 0x90) << "filler after the jump";
    EXPECT_EQ(install(), HookResult::done) << "already in place";

    const HookRemoval removal = hook.remove();
    EXPECT_EQ(removal.result, HookResult::done);
    EXPECT_FALSE(removal.keeps_this_copy());
    EXPECT_FALSE(hook.in_place());
    EXPECT_EQ(site_bytes(),
              std::vector<std::uint8_t>(kSite.required.begin(), kSite.required.end()));
    EXPECT_EQ(call(5), 16u);
    EXPECT_EQ(hook.remove().result, HookResult::done) << "nothing left to remove";
    keep_this_copy_if_reached(removal);
    EXPECT_TRUE(host.log.empty());
}

// The count is the gate's: in before the body, out after it, by a return or
// by an unwind that a caller above the hook catches.
TEST_F(CodeHookTest, TheGateCountsACallInWhileInsideAndOutByReturnOrUnwind) {
    ASSERT_EQ(install(), HookResult::done);
    EXPECT_EQ(hook.use().threads_inside(), 0);
    g_hold = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread caller([this] { call(5); });
    while (!g_held_inside.load())
        Sleep(1);
    EXPECT_EQ(hook.use().threads_inside(), 1);
    SetEvent(g_hold);
    caller.join();
    CloseHandle(g_hold);
    g_hold = nullptr;
    EXPECT_EQ(hook.use().threads_inside(), 0);

    g_throw = true;
    EXPECT_THROW(call(5), std::runtime_error);
    EXPECT_EQ(hook.use().threads_inside(), 0) << "counted out by the unwind";
    g_throw = false;
    EXPECT_EQ(call(5), 1016u) << "and the hook works on";
    EXPECT_EQ(hook.remove().result, HookResult::done);
}

TEST_F(CodeHookTest, ASiteOfAnotherBuildIsLeftAlone) {
    code.write(3, {0x90});
    const auto changed = site_bytes();
    EXPECT_EQ(install(), HookResult::site_differs);
    EXPECT_FALSE(hook.in_place());
    EXPECT_EQ(site_bytes(), changed);
    EXPECT_EQ(hook.remove().result, HookResult::done);
}

// A thread suspended on the filler after the jump, where a thread preempted
// in the routine's prologue would stand.
constexpr std::size_t kParked = 14;

TEST_F(CodeHookTest, AThreadInsideTheSiteKeepsTheHookOut) {
    const testing::ParkedThread thread(code, kParked);
    ASSERT_TRUE(thread.parked());
    EXPECT_EQ(install(), HookResult::thread_inside);
    EXPECT_FALSE(hook.in_place());
    EXPECT_EQ(site_bytes(),
              std::vector<std::uint8_t>(kSite.required.begin(), kSite.required.end()));
}

TEST_F(CodeHookTest, AThreadInsideTheSiteKeepsOurJumpInAndThisCopyLoaded) {
    ASSERT_EQ(install(), HookResult::done);
    const auto patched = site_bytes();
    const testing::ParkedThread thread(code, kParked);
    ASSERT_TRUE(thread.parked());

    const HookRemoval removal = hook.remove();
    EXPECT_EQ(removal.result, HookResult::thread_inside);
    EXPECT_STREQ(removal.reason, kInUse);
    EXPECT_EQ(site_bytes(), patched);
    EXPECT_EQ(call(5), 16u) << "the body passes calls straight on";
    keep_this_copy_if_reached(removal);
    EXPECT_EQ(host.log, std::vector<std::string>{
                            "unload: the test hook is still in use: this copy stays in memory"});
}

TEST_F(CodeHookTest, AThreadStillInsideTheBodyAfterTheWaitKeepsThisCopyLoaded) {
    ASSERT_EQ(install(), HookResult::done);
    g_hold = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    struct Call {
        std::uintptr_t routine;
        std::uint64_t result;
    } held{code.address(), 0};
    HANDLE caller = CreateThread(
        nullptr, 0,
        [](void* data) -> DWORD {
            auto* call = static_cast<Call*>(data);
            call->result = reinterpret_cast<Routine>(call->routine)(5);
            return 0;
        },
        &held, 0, nullptr);
    while (!g_held_inside.load())
        Sleep(1);

    const HookRemoval removal = hook.remove();
    EXPECT_EQ(removal.result, HookResult::still_in_use);
    EXPECT_STREQ(removal.reason, kInUse);
    EXPECT_EQ(site_bytes(), std::vector<std::uint8_t>(kSite.required.begin(), kSite.required.end()))
        << "the jump is out all the same";

    SetEvent(g_hold);
    ASSERT_EQ(WaitForSingleObject(caller, 10000), WAIT_OBJECT_0);
    CloseHandle(caller);
    CloseHandle(g_hold);
    EXPECT_EQ(held.result, 1016u) << "the held call finished through the stub";
}

// Another mod hooks the routine after us, as a hook library does: its jump
// over the first instruction of ours, whose jump its trampoline relocates.
TEST_F(CodeHookTest, AnotherModsHookOverOursIsLeftInPlaceAndEveryWayThroughStillWorks) {
    ASSERT_EQ(install(), HookResult::done);
    standin::ModHook other(code.address(), kJumpInstruction,
                           reinterpret_cast<const void*>(&mod_detour));
    g_mod_trampoline = other.trampoline();
    EXPECT_EQ(call(5), 101016u) << "both hooks run";
    const auto theirs = site_bytes();

    const HookRemoval removal = hook.remove();
    EXPECT_EQ(removal.result, HookResult::not_our_patch);
    EXPECT_EQ(site_bytes(), theirs);
    EXPECT_EQ(host.log, std::vector<std::string>{"game+1234 was hooked over by another mod: its "
                                                 "hook is left in place and ours passes through"});
    keep_this_copy_if_reached(removal);
    EXPECT_EQ(host.log.back(),
              "unload: another mod's hook still leads here: this copy stays in memory");
    EXPECT_EQ(call(5), 100016u) << "theirs runs, ours passes through";

    other.remove();
    EXPECT_EQ(call(5), 16u) << "our jump is back and passes through";
}

} // namespace
} // namespace ampleform
