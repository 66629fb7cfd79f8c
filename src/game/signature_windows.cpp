/*
 * Searches the game image's code for byte signatures and reads single addresses, to check a
 * signature or to resolve a displacement. The search walks the address range one memory region at
 * a time, passes each region of code to the pattern matcher and gives up at the second match. It
 * reads the image directly, so it depends on the region test, while the two address functions use
 * guarded reads.
 */
#include "game/signature.h"

#include "game/binding.h"
#include "game/guarded_memory.h"

#include <algorithm>
#include <limits>
#include <windows.h>

namespace ampleform {
namespace {

// Committed code: execute, execute-read or execute-read-write. A guard would
// fire on the unguarded read, so guarded regions are passed over.
bool holds_code(const MEMORY_BASIC_INFORMATION& region) {
    return region.State == MEM_COMMIT && (region.Protect & PAGE_GUARD) == 0 &&
           (region.Protect & (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE)) != 0;
}

} // namespace

std::optional<std::uintptr_t> find_unique(std::string_view pattern) {
    return find_unique_in_image(game_base(), pattern);
}

std::optional<std::uintptr_t> find_unique_in_image(std::uintptr_t base, std::string_view text) {
    if (base == 0 || base > std::numeric_limits<std::uintptr_t>::max() - kImageEnd)
        return std::nullopt;
    const Pattern pattern = parse_pattern(text, kSearchTokens);
    if (pattern.empty())
        return std::nullopt;

    const std::uintptr_t end = base + kImageEnd;
    std::size_t count = 0;
    std::uintptr_t first = 0;
    for (std::uintptr_t at = base; at < end;) {
        MEMORY_BASIC_INFORMATION region{};
        if (VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof region) == 0)
            break;
        // Cut off at end, so that a region reaching past the image is searched only up to it.
        const std::uintptr_t region_end =
            std::min(reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize, end);
        if (region_end <= at)
            break;
        if (holds_code(region)) {
            const RegionMatches found = find_in_region(
                {reinterpret_cast<const std::uint8_t*>(at), region_end - at}, pattern);
            // Set only while count is still 0, so a match in a later region can't replace it.
            if (count == 0 && found.count > 0)
                first = at + found.first;
            count += found.count;
            // A second match anywhere: the signature isn't unique.
            if (count > 1)
                return std::nullopt;
        }
        at = region_end;
    }
    if (count == 1)
        return first;
    return std::nullopt;
}

bool matches_at(std::uintptr_t address, std::string_view text) {
    const Pattern pattern = parse_pattern(text, kCheckTokens);
    std::uint8_t bytes[kCheckTokens];
    // The order matters: the pattern has at most kCheckTokens bytes, so the read fits the array,
    // and the bytes are compared only after the read has succeeded.
    return address > kLowestPointer && !pattern.empty() &&
           safe_read(address, bytes, pattern.size()) && matches(pattern, bytes);
}

std::optional<std::uintptr_t> relative_target(std::uintptr_t displacement_address) {
    std::int32_t displacement = 0;
    if (!read_value(displacement_address, displacement))
        return std::nullopt;
    // Counted from the end of the four displacement bytes. The sign is widened before the unsigned
    // addition, so negative values go back: -16 stored at 0x1000 names 0x1004 - 0x10 = 0xFF4.
    return displacement_address + 4 + static_cast<std::uintptr_t>(std::intptr_t{displacement});
}

} // namespace ampleform
