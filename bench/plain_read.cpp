/*
 * Adds up single bytes before the first 16-byte boundary and after the last whole 64-byte block,
 * ORs the blocks between into four registers, and returns the sum of both.
 */
#include "plain_read.h"

#include <emmintrin.h>

namespace ampleform::bench {

std::uint64_t plain_read(const std::uint8_t* begin, std::size_t size) {
    const std::uint8_t* at = begin;
    const std::uint8_t* end = begin + size;
    std::uint64_t folded = 0;
    // The aligned load below faults on an address that is not a multiple of 16: a start ending in
    // hex 9 takes 7 bytes here.
    for (; at < end && reinterpret_cast<std::uintptr_t>(at) % 16 != 0; ++at)
        folded += *at;
    __m128i sums[4] = {};
    for (; end - at >= 64; at += 64) {
        for (int i = 0; i < 4; ++i) {
            sums[i] = _mm_or_si128(sums[i],
                                   _mm_load_si128(reinterpret_cast<const __m128i*>(at + 16 * i)));
        }
    }
    for (; at < end; ++at)
        folded += *at;
    const __m128i all =
        _mm_or_si128(_mm_or_si128(sums[0], sums[1]), _mm_or_si128(sums[2], sums[3]));
    return folded + static_cast<std::uint64_t>(_mm_cvtsi128_si64(all)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(all, all)));
}

} // namespace ampleform::bench
