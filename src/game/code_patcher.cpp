#include "game/code_patcher.h"

#include "game/thread_freeze.h"

#include <cstring>
#include <windows.h>

namespace ampleform {
namespace {

// Two patchers at once could suspend each other and both stop for good.
SRWLOCK g_patch_lock = SRWLOCK_INIT;

bool write_code(std::uintptr_t site, const std::uint8_t* bytes, std::size_t length) {
    void* target = reinterpret_cast<void*>(site);
    DWORD previous = 0;
    if (!VirtualProtect(target, length, PAGE_EXECUTE_READWRITE, &previous))
        return false;
    std::memcpy(target, bytes, length);
    FlushInstructionCache(GetCurrentProcess(), target, length);
    VirtualProtect(target, length, previous, &previous);
    return true;
}

} // namespace

bool patch_code(std::uintptr_t site, const std::uint8_t* bytes, std::size_t length) {
    if (site == 0 || bytes == nullptr || length == 0)
        return false;
    AcquireSRWLockExclusive(&g_patch_lock);
    bool written = false;
    {
        // The threads run again when the freeze ends, whatever the result.
        ThreadFreeze freeze;
        written = freeze.freeze(site, site + length) && !freeze.site_in_use() &&
                  write_code(site, bytes, length);
    }
    ReleaseSRWLockExclusive(&g_patch_lock);
    return written;
}

} // namespace ampleform
