#include "game/thread_freeze.h"

#include <algorithm>
#include <new>
#include <tlhelp32.h>

namespace ampleform {
namespace {

constexpr std::size_t kReservedIds = 512;
// Threads that start between the snapshot and the last suspension.
constexpr std::size_t kRoomForLateThreads = 64;
constexpr int kLateThreadPasses = 4;

// The query tells whether a suspended thread has begun to run.
constexpr DWORD kSuspendAccess =
    THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_LIMITED_INFORMATION;

// ntdll's walk over a process's threads; unlike a new toolhelp snapshot it
// takes no heap memory, so it may run while threads are suspended.
using NextThreadFunction = LONG(NTAPI*)(HANDLE process, HANDLE thread, ACCESS_MASK access,
                                        ULONG attributes, ULONG flags, HANDLE* next);
using QueryThreadFunction = LONG(NTAPI*)(HANDLE thread, ULONG information_class, void* information,
                                         ULONG length, ULONG* returned);

constexpr ULONG kThreadBasicInformation = 0;
struct ThreadBasicInformation {
    LONG exit_status;
    void* teb;
    void* process_id;
    void* thread_id;
    ULONG_PTR affinity_mask;
    LONG priority;
    LONG base_priority;
};

struct NtdllFunctions {
    NextThreadFunction next_thread = nullptr;
    QueryThreadFunction query_thread = nullptr;
};

const NtdllFunctions& ntdll_functions() {
    static const NtdllFunctions functions = [] {
        NtdllFunctions found;
        if (const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
            found.next_thread = reinterpret_cast<NextThreadFunction>(
                reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtGetNextThread")));
            found.query_thread = reinterpret_cast<QueryThreadFunction>(
                reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtQueryInformationThread")));
        }
        return found;
    }();
    return functions;
}

// A thread gets its thread block when it first runs. Under Wine one that has
// not yet (still being created, or created suspended) hands over no context
// until it runs, so asking for it would wait for good while it is held.
// Such a thread has run no code, so it stands in no site.
bool has_begun_to_run(HANDLE thread) {
    ThreadBasicInformation information{};
    const LONG status = ntdll_functions().query_thread(thread, kThreadBasicInformation,
                                                       &information, sizeof information, nullptr);
    return status < 0 || information.teb != nullptr;
}

} // namespace

ThreadFreeze::~ThreadFreeze() {
    for (HANDLE thread : suspended_) {
        ResumeThread(thread);
        CloseHandle(thread);
    }
}

bool ThreadFreeze::freeze(std::uintptr_t begin, std::uintptr_t end) {
    // Looked up before anything is suspended: the lookup may take the loader lock.
    const NtdllFunctions& ntdll = ntdll_functions();
    if (ntdll.next_thread == nullptr || ntdll.query_thread == nullptr || !list_threads())
        return false;

    const std::size_t listed = ids_.size();
    for (std::size_t i = 0; i < listed; ++i) {
        HANDLE thread = OpenThread(kSuspendAccess, FALSE, ids_[i]);
        if (thread != nullptr && !suspend(thread, begin, end))
            CloseHandle(thread);
    }
    // A thread started after the snapshot by one not yet suspended would run
    // through the write unseen: walk the threads again until no new one shows.
    for (int pass = 0; pass < kLateThreadPasses; ++pass) {
        const int late = suspend_late_threads(begin, end);
        if (late <= 0)
            return late == 0;
    }
    return false;
}

// The ids of the process's other threads, with room reserved for the handles
// of all of them and for threads that start late.
bool ThreadFreeze::list_threads() {
    self_ = GetCurrentThreadId();
    const DWORD process = GetCurrentProcessId();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    bool listed = true;
    try {
        ids_.reserve(kReservedIds);
        THREADENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Thread32First(snapshot, &entry); more;
             more = Thread32Next(snapshot, &entry)) {
            if (entry.th32OwnerProcessID == process && entry.th32ThreadID != self_)
                ids_.push_back(entry.th32ThreadID);
        }
        ids_.reserve(ids_.size() + kRoomForLateThreads);
        suspended_.reserve(ids_.capacity());
    } catch (const std::bad_alloc&) {
        listed = false;
    }
    CloseHandle(snapshot);
    return listed;
}

// Suspends thread and keeps its handle; false (handle not kept) when it
// can't be suspended. Reading the context waits until the thread has stopped.
// Held first, then asked whether it has run: one that had not then can't
// begin to before it is resumed.
bool ThreadFreeze::suspend(HANDLE thread, std::uintptr_t begin, std::uintptr_t end) {
    if (SuspendThread(thread) == static_cast<DWORD>(-1))
        return false;
    suspended_.push_back(thread);
    if (!has_begun_to_run(thread))
        return true;
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    if (GetThreadContext(thread, &context) && context.Rip >= begin && context.Rip < end)
        site_in_use_ = true;
    return true;
}

// Suspends the threads the snapshot didn't list; how many, or -1 when there
// is no room left for them.
int ThreadFreeze::suspend_late_threads(std::uintptr_t begin, std::uintptr_t end) {
    const NextThreadFunction next_thread = ntdll_functions().next_thread;
    int late = 0;
    HANDLE cursor = nullptr;
    bool cursor_kept = false;
    HANDLE next = nullptr;
    while (next_thread(GetCurrentProcess(), cursor, kSuspendAccess, 0, 0, &next) >= 0) {
        if (cursor != nullptr && !cursor_kept)
            CloseHandle(cursor);
        cursor = next;
        cursor_kept = false;
        const DWORD id = GetThreadId(next);
        if (id == 0 || id == self_ || known(id))
            continue;
        if (ids_.size() == ids_.capacity()) {
            late = -1;
            break;
        }
        cursor_kept = suspend(next, begin, end);
        if (cursor_kept) {
            ids_.push_back(id);
            ++late;
        }
    }
    if (cursor != nullptr && !cursor_kept)
        CloseHandle(cursor);
    return late;
}

bool ThreadFreeze::known(DWORD id) const {
    return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
}

} // namespace ampleform
