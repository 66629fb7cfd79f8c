/*
 * Patches live machine code in this process while other threads run, and checks the result
 * returned, the bytes left at the site and that the threads go on running. A spinning thread gives
 * an instruction pointer at a known address, around which sites are placed, and a swapped import
 * starts one more thread in the middle of a patch. The later cases put a jump over a small
 * routine, call it both through the jump and through a stub holding its first instructions, and
 * then write the original bytes back.
 */
#include "game/code_patcher.h"
#include "stress/call_storm.h"
#include "support/thread_start.h"
#include "testbed/executable_memory.h"
#include "testbed/import_swap.h"
#include "testbed/spinning_thread.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <vector>
#include <windows.h>

namespace ampleform {
namespace {

constexpr std::size_t kSiteLength = 16;

std::vector<std::uint8_t> bytes_at(const std::uint8_t* at, std::size_t length) {
    return {at, at + length};
}

// Where a site of 16 bytes starts relative to a thread's instruction pointer.
struct SiteAroundThread {
    const char* name;
    // Counted from the address the thread loops at, so the site covers start up to start + 15.
    // With -15 the thread stands on the last byte, with 0 on the first, and with -16 the site ends
    // just before it.
    std::ptrdiff_t start;
    bool written;
};

class PatchCodeWithAThread : public ::testing::TestWithParam<SiteAroundThread> {};

TEST_P(PatchCodeWithAThread, WritesOnlyWhenTheThreadStandsOutsideTheSite) {
    testing::SpinningThread spinner;
    ASSERT_TRUE(spinner.ready());
    std::uint8_t* site = spinner.at_loop(GetParam().start);
    const auto before = bytes_at(site, kSiteLength);
    std::array<std::uint8_t, kSiteLength> nops;
    nops.fill(0x90);

    EXPECT_EQ(patch_code(reinterpret_cast<std::uintptr_t>(site), nops.data(), nops.size()),
              GetParam().written ? PatchResult::written : PatchResult::thread_inside);
    EXPECT_EQ(bytes_at(site, kSiteLength),
              GetParam().written ? bytes_at(nops.data(), kSiteLength) : before);
    // Holds in the written case too: the site then ends right before the loop, so the
    // no-operations leave the loop's own bytes alone.
    EXPECT_TRUE(spinner.running());
}

INSTANTIATE_TEST_SUITE_P(Cases, PatchCodeWithAThread,
                         ::testing::Values(SiteAroundThread{"ThreadOnTheSitesLastByte",
                                                            1 - std::ptrdiff_t{kSiteLength}, false},
                                           SiteAroundThread{"ThreadOnTheSitesFirstByte", 0, false},
                                           SiteAroundThread{"ThreadRightAfterTheSite",
                                                            -std::ptrdiff_t{kSiteLength}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PatchCode, SkipsAThreadThatCannotBeSuspended) {
    testing::SpinningThread spinner;
    ASSERT_TRUE(spinner.ready());
    // A thread at the highest suspend count can't be suspended once more.
    int suspends = 0;
    // Each successful call raises the count by one and the first refused one returns -1, so
    // suspends ends up as the number of calls that must be undone.
    while (SuspendThread(spinner.handle()) != static_cast<DWORD>(-1))
        ++suspends;
    ASSERT_EQ(suspends, MAXIMUM_SUSPEND_COUNT);

    // Two no-operations before the loop, and the loop itself again.
    const std::uint8_t bytes[4] = {0x90, 0x90, 0xEB, 0xFE};
    // The thread stands two bytes into this site, which would block the write if its position
    // counted. Since it can't be suspended it is passed over, and the bytes written repeat its
    // loop, so it finds the same instruction when it runs again.
    std::uint8_t* site = spinner.at_loop(-2);
    EXPECT_EQ(patch_code(reinterpret_cast<std::uintptr_t>(site), bytes, sizeof bytes),
              PatchResult::written);
    EXPECT_EQ(bytes_at(site, sizeof bytes), bytes_at(bytes, sizeof bytes));
    // One resume for each suspend that succeeded; with fewer, the thread would stay suspended.
    while (suspends-- > 0)
        ResumeThread(spinner.handle());
}

// The snapshot's import, pointed at a wrapper that starts a thread on the
// site right after the real snapshot was taken: a thread the snapshot can't
// know of, running while the others are being suspended.
testing::ImportSwap* g_snapshot_swap = nullptr;
testing::SpinningThread* g_late_thread = nullptr;

HANDLE WINAPI snapshot_then_start_a_thread(DWORD flags, DWORD process) {
    using Snapshot = HANDLE(WINAPI*)(DWORD, DWORD);
    // Has to go through original(): the import by name now leads to this wrapper, and calling it
    // would recurse.
    HANDLE snapshot = reinterpret_cast<Snapshot>(g_snapshot_swap->original())(flags, process);
    // The handle is null until the thread is started, so only the first snapshot starts it.
    // Further snapshots within the same patch just pass through.
    if (g_late_thread != nullptr && g_late_thread->handle() == nullptr)
        g_late_thread->start();
    return snapshot;
}

class PatchCodeWithALateThread : public ::testing::Test {
  protected:
    PatchCodeWithALateThread()
        : late(false), swap("kernel32.dll", "CreateToolhelp32Snapshot",
                            reinterpret_cast<void*>(&snapshot_then_start_a_thread)) {
        // Both pointers must be set before patch_code() runs, because the wrapper uses
        // g_snapshot_swap without a null check.
        g_snapshot_swap = &swap;
        g_late_thread = &late;
    }
    ~PatchCodeWithALateThread() override {
        g_late_thread = nullptr;
        g_snapshot_swap = nullptr;
    }

    // Built with false, so the thread does not run yet and the wrapper can start it. Being
    // declared before swap, it is also destroyed after it.
    testing::SpinningThread late;
    testing::ImportSwap swap;
};

TEST_F(PatchCodeWithALateThread, InsideTheSiteBlocksTheWrite) {
    ASSERT_TRUE(swap.found());
    std::uint8_t* site = late.at_loop(0);
    const auto before = bytes_at(site, 2);
    const std::uint8_t nops[2] = {0x90, 0x90};

    EXPECT_EQ(patch_code(reinterpret_cast<std::uintptr_t>(site), nops, sizeof nops),
              PatchResult::thread_inside);
    // Can only be checked after the patch, since the thread does not exist until patch_code()
    // takes its snapshot.
    ASSERT_TRUE(late.ready());
    EXPECT_EQ(bytes_at(site, 2), before);
    EXPECT_TRUE(late.running());
}

TEST_F(PatchCodeWithALateThread, OutsideTheSiteIsSuspendedAndResumedToo) {
    ASSERT_TRUE(swap.found());
    testing::ExecutableMemory other;
    const std::uint8_t int3 = 0xCC;

    EXPECT_EQ(patch_code(other.address(), &int3, 1), PatchResult::written);
    ASSERT_TRUE(late.ready());
    EXPECT_EQ(*other.at(0), 0xCC);
    // Still running means that the patch, having suspended a thread its first snapshot did not
    // list, also resumed it.
    EXPECT_TRUE(late.running());
}

TEST(PatchCode, NeverSuspendsTheCallingThread) {
    testing::SpinningThread spinner;
    ASSERT_TRUE(spinner.ready());
    testing::ExecutableMemory code;
    struct Job {
        std::uintptr_t site;
        PatchResult result;
    } job{code.address(), PatchResult::not_writable};
    // The patch runs on a thread of its own so that this one can wait with a limit: a hang then
    // shows as a timeout after 30 seconds instead of blocking the whole run. The result starts as
    // not_writable, so a job that never stored one fails as well.
    HANDLE patcher = CreateThread(
        nullptr, 0,
        [](void* data) -> DWORD {
            auto* job = static_cast<Job*>(data);
            const std::uint8_t int3[4] = {0xCC, 0xCC, 0xCC, 0xCC};
            job->result = patch_code(job->site, int3, sizeof int3);
            return 0;
        },
        &job, 0, nullptr);
    // A patcher that suspended itself would never come back.
    ASSERT_EQ(WaitForSingleObject(patcher, 30000), WAIT_OBJECT_0);
    CloseHandle(patcher);
    EXPECT_EQ(job.result, PatchResult::written);
    EXPECT_EQ(*code.at(3), 0xCC);
    EXPECT_TRUE(spinner.running());
}

TEST(PatchCode, NeverHangsWhileThreadsAreBeingStarted) {
    testing::SpinningThread spinner;
    ASSERT_TRUE(spinner.ready());
    testing::ExecutableMemory code;
    const std::uint8_t int3[2] = {0xCC, 0xCC};
    const std::uint8_t nops[2] = {0x90, 0x90};
    // Two threads starting threads back to back.
    stress::CallStorm starters(2, nullptr, testing::start_a_short_thread);

    // Each write in and out as a hook's install and removal make them.
    constexpr int kRounds = 25;
    constexpr int kAttempts = 20;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(patch_code_attempts(kAttempts, code.address(), int3, sizeof int3, nullptr),
                  PatchResult::written);
        // The way back names int3 as the bytes it expects to find, while the way in passes null
        // and takes the site as it is.
        ASSERT_EQ(patch_code_attempts(kAttempts, code.address(), nops, sizeof nops, int3),
                  PatchResult::written);
        // The spinner stands on this site, so the write has to be refused in every round, however
        // many threads come and go. Had it gone through, the loop would be overwritten and the
        // last check on the spinner would fail.
        ASSERT_EQ(patch_code(spinner.loop_address(), nops, sizeof nops),
                  PatchResult::thread_inside);
    }
    EXPECT_EQ(bytes_at(code.at(0), 2), bytes_at(nops, 2));
    // Shows that the starters kept working during the rounds and were not left suspended by one of
    // the patches.
    EXPECT_GT(starters.came_back(), std::uint64_t{kRounds});
    EXPECT_TRUE(spinner.running());
}

TEST(PatchCode, RefusesNothingToWrite) {
    testing::ExecutableMemory code;
    const std::uint8_t nop = 0x90;
    EXPECT_EQ(patch_code(code.address(), &nop, 0), PatchResult::not_writable);
    EXPECT_EQ(patch_code(code.address(), nullptr, 1), PatchResult::not_writable);
    EXPECT_EQ(patch_code(0, &nop, 1), PatchResult::not_writable);
    // Neither of the two calls with a real address wrote its byte: the memory still holds the zero
    // it started with.
    EXPECT_EQ(*code.at(0), 0);
}

// A routine that returns 3x + 1, whose first 14 bytes are whole instructions:
// push rbx, push rsi, push rdi, sub rsp 0x20, mov rax rcx, lea rax [rax + 2rax].
constexpr std::array<std::uint8_t, 26> kTripleAndOne = {
    0x53, 0x56, 0x57, 0x48, 0x83, 0xEC, 0x20, 0x48, 0x89, 0xC8, 0x48, 0x8D, 0x04,
    0x40, 0x48, 0xFF, 0xC0, 0x48, 0x83, 0xC4, 0x20, 0x5F, 0x5E, 0x5B, 0xC3, 0xCC};
// The lengths are 1 + 1 + 1 + 4 + 3 + 4. The cut must fall between two instructions, because a
// stub runs these bytes elsewhere and then goes on at byte 14 of the routine.
constexpr std::size_t kPrologue = 14;

using Routine = std::uint64_t (*)(std::uint64_t);

// Does not call the routine, so the result tells which code ran: for 5 the hook gives 1005 and the
// routine 3 * 5 + 1 = 16.
std::uint64_t hooked(std::uint64_t x) {
    return x + 1000;
}

class PatchedRoutine : public ::testing::Test {
  protected:
    PatchedRoutine() { std::memcpy(code.at(0), kTripleAndOne.data(), kTripleAndOne.size()); }

    std::uint64_t call_routine(std::uint64_t x) const {
        return reinterpret_cast<Routine>(code.address())(x);
    }
    const std::uint8_t* prologue() const { return kTripleAndOne.data(); }

    testing::ExecutableMemory code;
};

// The two jump forms a patch begins with, each padded to the prologue's length.
std::vector<std::uint8_t> jump_patch(bool absolute, std::uintptr_t target) {
    // Filled with no-operations first, so whatever the jump does not cover is still whole
    // instructions. The copies below don't check the length: a jump must fit in the 14 bytes.
    std::vector<std::uint8_t> patch(kPrologue, 0x90);
    if (absolute) {
        const auto jump = absolute_jump(target);
        std::copy(jump.begin(), jump.end(), patch.begin());
    } else {
        const auto jump = register_jump(target);
        std::copy(jump.begin(), jump.end(), patch.begin());
    }
    return patch;
}

class PatchedRoutineJump : public PatchedRoutine, public ::testing::WithParamInterface<bool> {};

TEST_P(PatchedRoutineJump, LeadsToTheHookWhileThePlainStubRunsTheRoutine) {
    // The stub is given the prologue from the constant, not from the site, and the patch leaves
    // the code behind the prologue alone. For 5 the copied bytes reach 15, and the routine's next
    // instruction adds the 1.
    const std::uintptr_t stub = make_plain_stub(code.address(), prologue(), kPrologue);
    ASSERT_NE(stub, 0u);
    const auto patch = jump_patch(GetParam(), reinterpret_cast<std::uintptr_t>(&hooked));
    ASSERT_EQ(patch_code(code.address(), patch.data(), patch.size()), PatchResult::written);

    EXPECT_EQ(call_routine(5), 1005u);
    EXPECT_EQ(reinterpret_cast<Routine>(stub)(5), 16u);

    ASSERT_EQ(patch_code(code.address(), prologue(), kPrologue), PatchResult::written);
    EXPECT_EQ(call_routine(5), 16u);
}

INSTANTIATE_TEST_SUITE_P(JumpForms, PatchedRoutineJump, ::testing::Values(true, false),
                         [](const auto& info) {
                             return std::string(info.param ? "Absolute" : "Register");
                         });

// Without expected bytes the site is written whatever it holds; with them,
// only while it still holds them.
TEST_F(PatchedRoutine, ExpectedBytesDecideWhetherAChangedSiteIsWritten) {
    const auto patch = jump_patch(true, reinterpret_cast<std::uintptr_t>(&hooked));
    ASSERT_EQ(patch_code(code.address(), patch.data(), patch.size(), prologue()),
              PatchResult::written);
    EXPECT_EQ(call_routine(5), 1005u);
    // Someone else's bytes over ours.
    std::memset(code.at(0), 0xCC, kPrologue);
    const auto changed = bytes_at(code.at(0), kPrologue);

    EXPECT_EQ(patch_code(code.address(), prologue(), kPrologue, patch.data()),
              PatchResult::site_changed);
    EXPECT_EQ(bytes_at(code.at(0), kPrologue), changed);
    // The same write as the refused one, but without expected bytes, so the foreign bytes are
    // replaced.
    EXPECT_EQ(patch_code(code.address(), prologue(), kPrologue), PatchResult::written);
    EXPECT_EQ(bytes_at(code.at(0), kPrologue), bytes_at(prologue(), kPrologue));
    EXPECT_EQ(call_routine(5), 16u);
}

TEST(PlainStub, HoldsAtMostFiftyBytes) {
    const std::array<std::uint8_t, 51> bytes{};
    // The stubs are built but not called, so the address need not hold a routine. The array has 51
    // bytes so that the refused length, too, describes memory that exists.
    EXPECT_NE(make_plain_stub(0x140001000, bytes.data(), 50), 0u);
    EXPECT_EQ(make_plain_stub(0x140001000, bytes.data(), 51), 0u);
    EXPECT_EQ(make_plain_stub(0x140001000, nullptr, 4), 0u);
}

} // namespace
} // namespace ampleform
