/*
 * Checks a page of code that serves as a thread's start routine, and the search thread that uses
 * such a page. The fixture builds a page around noting_routine and runs threads on its entry,
 * created suspended so that the shared state word can change before they begin. The routine leaves
 * what it saw in globals, which the tests read once the thread has ended. The last test starts the
 * real search under the loader lock, so that the teardown comes before the thread begins.
 */
#include "stages/search_thread.h"
#include "stages/search_thread_page.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <tlhelp32.h>
#include <vector>
#include <windows.h>

namespace ampleform {
namespace {

// What the routine the page calls saw.
std::atomic<int> g_runs{0};
std::atomic<std::uint32_t> g_state_seen{0};
std::atomic<std::uint64_t> g_frame_above{0}; // the page's frame, unwound from the routine
std::atomic<bool> g_page_unwound{false};
// Global because noting_routine takes no arguments and still has to reach the page's state and
// entry.
std::optional<SearchThreadPage> g_page;

// Unwinds its own frame and then the page's: the page's unwind data leads
// back to the thread's start.
void __attribute__((noinline)) noting_routine() {
    g_state_seen = g_page->state().load();
    CONTEXT context{};
    RtlCaptureContext(&context);
    // The first pass leaves noting_routine for its caller, the second leaves the page for whatever
    // called it. A missing function entry ends the loop early, with g_page_unwound still false
    // from the fixture.
    for (int frame = 0; frame < 2; ++frame) {
        DWORD64 base = 0;
        const PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &base, nullptr);
        if (function == nullptr)
            break;
        const auto entry = reinterpret_cast<DWORD64>(g_page->entry());
        if (frame == 1) {
            g_page_unwound = base + function->BeginAddress == entry;
            // Holds the stack pointer inside the page's frame until the unwind below, then becomes
            // the distance to the caller's: 0x28 reserved plus 8 for the return address gives
            // 0x30.
            g_frame_above = context.Rsp;
        }
        void* handler_data = nullptr;
        DWORD64 establisher = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, context.Rip, function, &context, &handler_data,
                         &establisher, nullptr);
        if (frame == 1)
            g_frame_above = context.Rsp - g_frame_above;
    }
    ++g_runs;
}

class SearchThreadPageTest : public ::testing::Test {
  protected:
    SearchThreadPageTest() {
        g_runs = 0;
        g_state_seen = 0;
        g_page_unwound = false;
        g_page = SearchThreadPage::make(&noting_routine);
    }
    ~SearchThreadPageTest() override { g_page.reset(); } // never freed: the page stays

    // The thread's exit code, once it has ended.
    DWORD run_thread(bool cancel_first) {
        HANDLE thread =
            CreateThread(nullptr, 0, g_page->entry(), nullptr, CREATE_SUSPENDED, nullptr);
        EXPECT_NE(thread, nullptr);
        if (cancel_first) {
            // The exchange succeeds only from kSearchStartRequested, so a test that cancels must
            // store that state first.
            std::uint32_t expected = kSearchStartRequested;
            EXPECT_TRUE(g_page->state().compare_exchange_strong(expected, kSearchCancelled));
        }
        ResumeThread(thread);
        EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
        // Neither 99 nor the code of a thread still running is 0, so a failed query or a hung
        // thread cannot pass for a normal return.
        DWORD code = 99;
        GetExitCodeThread(thread, &code);
        CloseHandle(thread);
        return code;
    }
};

TEST_F(SearchThreadPageTest, ABeginningThreadSetsRunningAndCallsTheRoutine) {
    ASSERT_TRUE(g_page);
    g_page->state().store(kSearchStartRequested);
    EXPECT_EQ(run_thread(false), 0u);
    EXPECT_EQ(g_runs, 1);
    EXPECT_EQ(g_state_seen, kSearchRunning);
}

TEST_F(SearchThreadPageTest, AThreadCancelledBeforeItBeganReturnsAtOnce) {
    ASSERT_TRUE(g_page);
    g_page->state().store(kSearchStartRequested);
    EXPECT_EQ(run_thread(true), 0u);
    EXPECT_EQ(g_runs, 0);
    EXPECT_EQ(g_page->state().load(), kSearchCancelled);
}

TEST_F(SearchThreadPageTest, AThreadNobodyAskedForCallsNothing) {
    ASSERT_TRUE(g_page);
    // No state is stored here: the page must start out idle, and the entry routine must leave it
    // so.
    EXPECT_EQ(run_thread(false), 0u);
    EXPECT_EQ(g_runs, 0);
    EXPECT_EQ(g_page->state().load(), kSearchIdle);
}

TEST_F(SearchThreadPageTest, TheEntryRoutinesFrameUnwindsByItsOwnData) {
    ASSERT_TRUE(g_page);
    g_page->state().store(kSearchStartRequested);
    run_thread(false);
    EXPECT_TRUE(g_page_unwound);
    EXPECT_EQ(g_frame_above, 0x30u) << "28h reserved and the return address";
}

std::vector<DWORD> threads_of_this_process() {
    std::vector<DWORD> ids;
    // The snapshot takes in the threads of the whole system whatever process id is given, hence
    // the owner check in the loop.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ids.push_back(entry.th32ThreadID);
    CloseHandle(snapshot);
    return ids;
}

// The thread that was not there before, opened to wait for it.
HANDLE new_thread(const std::vector<DWORD>& before) {
    for (const DWORD id : threads_of_this_process())
        if (std::ranges::find(before, id) == before.end())
            return OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, id);
    return nullptr;
}

// The loader holds new threads before their start routine while another
// thread holds its lock: a search started then has surely not begun.
using LockLoader = LONG(NTAPI*)(ULONG flags, ULONG* state, ULONG_PTR* cookie);
using UnlockLoader = LONG(NTAPI*)(ULONG flags, ULONG_PTR cookie);

TEST(SearchThread, ATeardownBeforeTheThreadBeganCancelsIt) {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto lock = reinterpret_cast<LockLoader>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrLockLoaderLock")));
    const auto unlock = reinterpret_cast<UnlockLoader>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrUnlockLoaderLock")));
    ASSERT_TRUE(lock && unlock);
    const std::vector<DWORD> before = threads_of_this_process();
    ULONG_PTR cookie = 0;
    ASSERT_EQ(lock(0, nullptr, &cookie), 0);
    search_thread().start({Character::lucia, 0, *search_window_at(1'700'000'000)});
    const auto page = search_thread_page();
    // Kept in a variable, as an ASSERT here would return from the test with the loader lock still
    // held.
    const bool requested = page && page->state().load() == kSearchStartRequested;
    // Opened while the thread is still held, so that it can be waited on and its exit code read
    // even after it has ended.
    HANDLE thread = new_thread(before);
    // A wait for the thread in here could not end, since the thread cannot begin before the
    // unlock.
    stop_search_thread();
    unlock(0, cookie);

    ASSERT_TRUE(requested);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(page->state().load(), kSearchCancelled);
    EXPECT_FALSE(search_thread_page()) << "a cancelled page is left to its thread";
    EXPECT_FALSE(record_watch().search.looking);
    EXPECT_FALSE(search_thread().thread_busy());

    // Once let go, the thread runs the entry routine and returns at once.
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(page->state().load(), kSearchCancelled);
    SearchResults results;
    EXPECT_FALSE(record_watch().search.take(results));
}

} // namespace
} // namespace ampleform
