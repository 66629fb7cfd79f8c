#include "game/code_patcher.h"
#include "game/thread_freeze.h"

#include <cstring>
#include <windows.h>

namespace ampleform {
namespace {

// Two patchers at once could suspend each other and both stop for good.
SRWLOCK g_patch_lock = SRWLOCK_INIT;

PatchResult write_code(std::uintptr_t site, const std::uint8_t* bytes, std::size_t length,
                       const std::uint8_t* expected) {
    void* target = reinterpret_cast<void*>(site);
    DWORD previous = 0;
    if (!VirtualProtect(target, length, PAGE_EXECUTE_READWRITE, &previous))
        return PatchResult::not_writable;
    // Readable now that the protection is ours, and no thread can change it
    // while all are held.
    const bool as_expected = expected == nullptr || std::memcmp(target, expected, length) == 0;
    if (as_expected) {
        std::memcpy(target, bytes, length);
        FlushInstructionCache(GetCurrentProcess(), target, length);
    }
    VirtualProtect(target, length, previous, &previous);
    return as_expected ? PatchResult::written : PatchResult::site_changed;
}

} // namespace

PatchResult patch_code(std::uintptr_t site, const std::uint8_t* bytes, std::size_t length,
                       const std::uint8_t* expected) {
    if (site == 0 || bytes == nullptr || length == 0)
        return PatchResult::not_writable;
    AcquireSRWLockExclusive(&g_patch_lock);
    PatchResult result = PatchResult::threads_not_held;
    {
        // The threads run again when the freeze ends, whatever the result.
        ThreadFreeze freeze;
        if (freeze.freeze(site, site + length))
            result = freeze.site_in_use() ? PatchResult::thread_inside
                                          : write_code(site, bytes, length, expected);
    }
    ReleaseSRWLockExclusive(&g_patch_lock);
    return result;
}

PatchResult patch_code_attempts(int attempts, std::uintptr_t site, const std::uint8_t* bytes,
                                std::size_t length, const std::uint8_t* expected) {
    PatchResult result = PatchResult::not_writable;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        result = patch_code(site, bytes, length, expected);
        if (result == PatchResult::written || result == PatchResult::site_changed)
            break;
    }
    return result;
}

} // namespace ampleform
