#include "stages/record_scan.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

namespace ampleform {
namespace {

// Words are looked at a block at a time, four SSE2 loads a block: a block
// without either identity (or without a value in the headers' span) costs a
// few vector instructions and one branch.
constexpr std::size_t kShapeBlockWords = 16;
constexpr std::size_t kOwnerBlockWords = 8;
constexpr std::size_t kVectorBytes = 16;

constexpr std::uint32_t kJasonIdentity = kCharacterIdentity[Character::jason];
constexpr std::uint32_t kLuciaIdentity = kCharacterIdentity[Character::lucia];

bool is_identity(std::uint32_t word) {
    return (word == kJasonIdentity) | (word == kLuciaIdentity);
}

__m128i load(const std::byte* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

bool block_has_identity(const std::byte* block) {
    const __m128i jason = _mm_set1_epi32(static_cast<int>(kJasonIdentity));
    const __m128i lucia = _mm_set1_epi32(static_cast<int>(kLuciaIdentity));
    __m128i any = _mm_setzero_si128();
    for (std::size_t at = 0; at < kShapeBlockWords * sizeof(std::uint32_t); at += kVectorBytes) {
        const __m128i words = load(block + at);
        any = _mm_or_si128(
            any, _mm_or_si128(_mm_cmpeq_epi32(words, jason), _mm_cmpeq_epi32(words, lucia)));
    }
    return _mm_movemask_epi8(any) != 0;
}

// Whether any of the block's values v has v - lowest <= span, unsigned. SSE2
// compares only signed 32-bit lanes: with the sign bits flipped they compare
// as unsigned, and a 64-bit difference is above the span when its high half
// is, or when the high halves are equal and the low half is.
bool block_has_value_in_span(const std::byte* block, std::uint64_t lowest, std::uint64_t span) {
    const __m128i bias = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i low = _mm_set1_epi64x(static_cast<long long>(lowest));
    const __m128i top = _mm_xor_si128(_mm_set1_epi64x(static_cast<long long>(span)), bias);
    __m128i all_above = _mm_set1_epi32(-1);
    for (std::size_t at = 0; at < kOwnerBlockWords * sizeof(std::uint64_t); at += kVectorBytes) {
        const __m128i offset = _mm_xor_si128(_mm_sub_epi64(load(block + at), low), bias);
        const __m128i above = _mm_cmpgt_epi32(offset, top);
        const __m128i equal = _mm_cmpeq_epi32(offset, top);
        // In each value's high lane: above there, or equal there and above
        // in the low lane.
        const __m128i value_above =
            _mm_or_si128(above, _mm_and_si128(equal, _mm_slli_epi64(above, 32)));
        all_above = _mm_and_si128(all_above, value_above);
    }
    // The sign bit of each value's high lane.
    return _mm_movemask_pd(_mm_castsi128_pd(all_above)) != 0b11;
}

std::size_t aligned_start(std::uintptr_t address, std::size_t alignment) {
    return (alignment - address % alignment) % alignment;
}

std::optional<AddressRange> chunk_start(const AddressRange& scan, std::size_t k) {
    if (scan.end <= scan.begin || k > (scan.end - scan.begin - 1) / kChunkSize)
        return std::nullopt;
    const std::uintptr_t start = scan.begin + k * kChunkSize;
    return AddressRange{start, std::min(scan.end, start + kChunkSize)};
}

} // namespace

std::optional<AddressRange> candidate_chunk(const AddressRange& scan, std::size_t k) {
    const std::optional<AddressRange> plain = chunk_start(scan, k);
    if (!plain)
        return std::nullopt;
    const std::uintptr_t begin = k == 0 ? plain->begin : plain->begin - kChunkLookBehind;
    const std::uintptr_t end =
        scan.end - plain->end > kChunkLookAhead ? plain->end + kChunkLookAhead : scan.end;
    return AddressRange{begin, end};
}

std::optional<AddressRange> owner_chunk(const AddressRange& scan, std::size_t k) {
    return chunk_start(scan, k);
}

std::size_t find_record_shapes(std::span<const std::byte> chunk, std::uintptr_t address,
                               const SearchWindow& window, std::span<std::uintptr_t> out) {
    const std::size_t limit = std::min(out.size(), kCandidatesPerChunk);
    if (chunk.size() < kCandidateRoom || limit == 0)
        return 0;
    const std::byte* bytes = chunk.data();
    // Starts past this one leave too little of the chunk for a record.
    const std::size_t last = chunk.size() - kCandidateRoom;
    std::size_t found = 0;

    const auto consider = [&](std::size_t offset) {
        std::uint32_t words[kRecordShapeWords];
        std::memcpy(words, bytes + offset, sizeof words);
        if (has_record_shape(words, window))
            out[found++] = address + offset;
        return found == limit;
    };

    constexpr std::size_t kBlockBytes = kShapeBlockWords * sizeof(std::uint32_t);
    std::size_t offset = aligned_start(address, sizeof(std::uint32_t));
    for (; offset + kBlockBytes <= last + sizeof(std::uint32_t); offset += kBlockBytes) {
        if (!block_has_identity(bytes + offset))
            continue;
        for (std::size_t i = 0; i < kShapeBlockWords; ++i) {
            std::uint32_t word;
            const std::size_t at = offset + i * sizeof(std::uint32_t);
            std::memcpy(&word, bytes + at, sizeof word);
            if (is_identity(word) && consider(at))
                return found;
        }
    }
    for (; offset <= last; offset += sizeof(std::uint32_t)) {
        std::uint32_t word;
        std::memcpy(&word, bytes + offset, sizeof word);
        if (is_identity(word) && consider(offset))
            return found;
    }
    return found;
}

std::size_t find_owner_pointers(std::span<const std::byte> chunk, std::uintptr_t address,
                                std::span<const std::uint64_t> headers,
                                std::span<OwnerPointer> out) {
    const std::size_t limit = std::min(out.size(), kOwnerMatchesPerChunk);
    if (headers.empty() || limit == 0)
        return 0;
    const std::uint64_t lowest = headers.front();
    const std::uint64_t span = headers.back() - lowest;
    const std::byte* bytes = chunk.data();
    std::size_t found = 0;

    const auto consider = [&](std::size_t offset, std::uint64_t value) {
        if (value - lowest > span || !std::binary_search(headers.begin(), headers.end(), value))
            return false;
        out[found++] = {address + offset, value};
        return found == limit;
    };

    constexpr std::size_t kBlockBytes = kOwnerBlockWords * sizeof(std::uint64_t);
    std::size_t offset = aligned_start(address, sizeof(std::uint64_t));
    for (; offset + kBlockBytes <= chunk.size(); offset += kBlockBytes) {
        if (!block_has_value_in_span(bytes + offset, lowest, span))
            continue;
        for (std::size_t i = 0; i < kOwnerBlockWords; ++i) {
            std::uint64_t value;
            const std::size_t at = offset + i * sizeof(std::uint64_t);
            std::memcpy(&value, bytes + at, sizeof value);
            if (consider(at, value))
                return found;
        }
    }
    for (; offset + sizeof(std::uint64_t) <= chunk.size(); offset += sizeof(std::uint64_t)) {
        std::uint64_t value;
        std::memcpy(&value, bytes + offset, sizeof value);
        if (consider(offset, value))
            return found;
    }
    return found;
}

} // namespace ampleform
