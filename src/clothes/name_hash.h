// The game's 32-bit hash of a name (bone names, garment categories): Jenkins'
// one-at-a-time hash over the bytes, with A-Z taken as a-z.
#pragma once

#include <cstdint>
#include <string_view>

namespace ampleform {

// The hash of prefix followed by name, without putting the two together.
constexpr std::uint32_t name_hash(std::string_view prefix, std::string_view name) {
    std::uint32_t hash = 0;
    for (const std::string_view part : {prefix, name}) {
        for (const char c : part) {
            const auto byte = static_cast<std::uint8_t>(c);
            hash += byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte;
            hash += hash << 10;
            hash ^= hash >> 6;
        }
    }
    hash += hash << 3;
    hash ^= hash >> 11;
    hash += hash << 15;
    return hash;
}

constexpr std::uint32_t name_hash(std::string_view name) {
    return name_hash({}, name);
}

} // namespace ampleform
