// What identifies a skeleton's layout: a hash over the addresses of its
// pieces. A record made for a pose object applies to it only while the
// object's pieces still hash the same.
#pragma once

#include <cstdint>
#include <span>

namespace ampleform {

constexpr std::uint64_t skeleton_hash(std::span<const std::uint64_t> pieces) {
    std::uint64_t hash = pieces.size() ^ 0x14650FB0739D0383ull;
    for (const std::uint64_t piece : pieces)
        hash = (hash ^ piece) * 0x100000001B3ull;
    return hash;
}

} // namespace ampleform
