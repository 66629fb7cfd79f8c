// One thread started that ends at once, every other one created suspended and
// resumed a moment later: called back to back, what a code write meets while
// the game starts threads (some of them still being created, some held
// before they first ran).
#pragma once

#include <atomic>
#include <windows.h>

namespace ampleform::testing {

// False when no thread could be started.
inline bool start_a_short_thread() {
    static std::atomic<unsigned> started{0};
    const bool suspended = started.fetch_add(1, std::memory_order_relaxed) % 2 == 1;
    HANDLE thread = CreateThread(
        nullptr, 0, [](void*) -> DWORD { return 0; }, nullptr, suspended ? CREATE_SUSPENDED : 0,
        nullptr);
    if (thread == nullptr)
        return false;
    if (suspended) {
        SwitchToThread();
        ResumeThread(thread);
    }
    CloseHandle(thread);
    return true;
}

} // namespace ampleform::testing
