/*
 * Turns a fault while copying game memory into a false result: reads, writes and comparisons end
 * in guarded_copy, while is_readable only queries the region and copies nothing.
 */
#include "game/guarded_memory.h"

#include "game/binding.h"
#include "game/fault_guard.h"

#include <cstring>
#include <windows.h>

namespace ampleform {

bool safe_read(std::uintptr_t source, void* destination, std::size_t length) {
    return guarded_copy(destination, source, length);
}

bool safe_write(std::uintptr_t destination, const void* source, std::size_t length) {
    return guarded_copy(reinterpret_cast<void*>(destination),
                        reinterpret_cast<std::uintptr_t>(source), length);
}

bool safe_read_range(void* destination, std::uintptr_t begin, std::uintptr_t end) {
    // Tested first because the unsigned end - begin would wrap to a huge length if end came before
    // begin.
    return end >= begin && safe_read(begin, destination, end - begin);
}

bool is_readable(std::uintptr_t address, std::size_t length) {
    if (address < kLowestPointer || length == 0)
        return false;
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof region) == 0)
        return false;
    if (region.State != MEM_COMMIT || (region.Protect & (PAGE_NOACCESS | PAGE_GUARD)) != 0)
        return false;
    const auto region_end =
        reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
    // The region contains address, so this subtraction can't wrap, while address + length could.
    // With region_end 0x21000 and address 0x20F00, 0x100 bytes pass and 0x101 don't.
    return length <= region_end - address;
}

bool bytes_are_at(std::uintptr_t address, const std::uint8_t* expected, std::size_t length) {
    if (length == 0)
        return true;
    // The length limit keeps the copy below inside found.
    if (length > kLongestComparison || address <= kLowestPointer)
        return false;
    std::uint8_t found[kLongestComparison] = {};
    return safe_read(address, found, length) && std::memcmp(found, expected, length) == 0;
}

bool game_bytes_are(GameOffset offset, const std::uint8_t* expected, std::size_t length) {
    return bytes_are_at(game_address(offset), expected, length);
}

} // namespace ampleform
