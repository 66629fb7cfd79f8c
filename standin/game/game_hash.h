// The game's hash of a name, as its bone records and item categories carry it:
// one-at-a-time over the bytes, upper-case letters taken as lower-case.
#pragma once

#include <cstdint>
#include <string_view>

namespace standin {

constexpr std::uint32_t game_hash(std::string_view name) {
    std::uint32_t h = 0;
    for (const char c : name) {
        h += static_cast<std::uint8_t>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

} // namespace standin
