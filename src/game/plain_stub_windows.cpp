/*
 * Copies code bytes meant for a site into new executable memory and ends them with a jump to site
 * + length, so they can run away from the site and carry on behind it.
 */
#include "game/code_patcher.h"

#include <cstring>
#include <windows.h>

namespace ampleform {

std::uintptr_t make_plain_stub(std::uintptr_t site, const std::uint8_t* bytes, std::size_t length) {
    const auto jump_back = absolute_jump(site + length);
    // Tested before allocating, so a refused request leaves no memory behind.
    if (bytes == nullptr || length + jump_back.size() > kPlainStubSize)
        return 0;
    auto* stub = static_cast<std::uint8_t*>(
        VirtualAlloc(nullptr, kPlainStubSize, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
    if (stub == nullptr)
        return 0;
    std::memcpy(stub, bytes, length);
    std::memcpy(stub + length, jump_back.data(), jump_back.size());
    FlushInstructionCache(GetCurrentProcess(), stub, kPlainStubSize);
    return reinterpret_cast<std::uintptr_t>(stub);
}

} // namespace ampleform
