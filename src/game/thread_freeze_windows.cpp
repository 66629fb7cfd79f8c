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

constexpr DWORD kSuspendAccess = THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT;
constexpr DWORD kWalkAccess = kSuspendAccess | THREAD_QUERY_LIMITED_INFORMATION;

// ntdll's walk over a process's threads; unlike a new toolhelp snapshot it
// takes no heap memory, so it may run while threads are suspended.
using NextThreadFunction = LONG(NTAPI*)(HANDLE process, HANDLE thread, ACCESS_MASK access,
                                        ULONG attributes, ULONG flags, HANDLE* next);

NextThreadFunction next_thread_function() {
    static const auto function = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        const FARPROC found = ntdll ? GetProcAddress(ntdll, "NtGetNextThread") : nullptr;
        return reinterpret_cast<NextThreadFunction>(reinterpret_cast<void (*)()>(found));
    }();
    return function;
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
    if (next_thread_function() == nullptr || !list_threads())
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
bool ThreadFreeze::suspend(HANDLE thread, std::uintptr_t begin, std::uintptr_t end) {
    if (SuspendThread(thread) == static_cast<DWORD>(-1))
        return false;
    suspended_.push_back(thread);
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    if (GetThreadContext(thread, &context) && context.Rip >= begin && context.Rip < end)
        site_in_use_ = true;
    return true;
}

// Suspends the threads the snapshot didn't list; how many, or -1 when there
// is no room left for them.
int ThreadFreeze::suspend_late_threads(std::uintptr_t begin, std::uintptr_t end) {
    const NextThreadFunction next_thread = next_thread_function();
    int late = 0;
    HANDLE cursor = nullptr;
    bool cursor_kept = false;
    HANDLE next = nullptr;
    while (next_thread(GetCurrentProcess(), cursor, kWalkAccess, 0, 0, &next) >= 0) {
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
