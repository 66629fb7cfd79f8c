/*
 * Keeps a Windows CRITICAL_SECTION in the class's raw bytes, so its header needs no windows.h;
 * enter and leave do not check that create has run.
 */
#include "platform/critical_section.h"

#include <windows.h>

namespace ampleform::platform {
namespace {

CRITICAL_SECTION* system_section(std::byte* storage) {
    return reinterpret_cast<CRITICAL_SECTION*>(storage);
}

} // namespace

static_assert(sizeof(CRITICAL_SECTION) <= 40 && alignof(CRITICAL_SECTION) <= 8);

void CriticalSection::create() {
    if (exists())
        return;
    InitializeCriticalSection(system_section(storage_));
    // Stored last, so a thread that sees exists() true also sees the section initialised.
    exists_.store(true, std::memory_order_release);
}

void CriticalSection::enter() {
    EnterCriticalSection(system_section(storage_));
}

void CriticalSection::leave() {
    LeaveCriticalSection(system_section(storage_));
}

} // namespace ampleform::platform
