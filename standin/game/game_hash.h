// The game's 32-bit hash of a name (bone names, clothing categories): the
// one-at-a-time hash over the bytes, upper-case ASCII letters taken as
// lower-case.
#pragma once

#include <cstdint>
#include <string_view>

namespace standin {

constexpr std::uint32_t game_hash(std::string_view text) {
    std::uint32_t hash = 0;
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        hash += byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
        hash += hash << 10;
        hash ^= hash >> 6;
    }
    hash += hash << 3;
    hash ^= hash >> 11;
    hash += hash << 15;
    return hash;
}

} // namespace standin
