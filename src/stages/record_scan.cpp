#include "stages/record_scan.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

namespace ampleform {
namespace {

// Both scans look at memory a block at a time, blocks aligned to the block's
// size in the address space: a block without either identity (or without a
// value near the headers) costs one SSE2 load and a few vector instructions
// per 16 bytes and a single branch, as near a plain read as the test allows.
// The few blocks that pass are looked at word by word.
constexpr std::size_t kBlockBytes = 256;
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
    for (std::size_t at = 0; at < kBlockBytes; at += kVectorBytes) {
        const __m128i words = load(block + at);
        any = _mm_or_si128(
            any, _mm_or_si128(_mm_cmpeq_epi32(words, jason), _mm_cmpeq_epi32(words, lucia)));
    }
    return _mm_movemask_epi8(any) != 0;
}

// Whether any of the block's values v may have v - lowest <= span, unsigned:
// whether the high half of some distance v - lowest is not above the span's.
// Distances with the span's high half and a low half above it pass too; each
// value of a block that passes is checked in full. SSE2 compares only signed
// 32-bit lanes: subtracting a further 2^63 flips each distance's top bit, so
// that its high half compares as unsigned against the span's with its top bit
// flipped. The low halves' lanes are compared too, and left out.
bool block_may_hold_value_in_span(const std::byte* block, std::uint64_t lowest,
                                  std::uint64_t span) {
    constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;
    constexpr std::uint32_t kHalfTopBit = 0x80000000u;
    const __m128i flipped_lowest = _mm_set1_epi64x(static_cast<long long>(lowest + kTopBit));
    const __m128i top =
        _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(span >> 32) ^ kHalfTopBit));
    __m128i all_above = _mm_set1_epi32(-1);
    for (std::size_t at = 0; at < kBlockBytes; at += kVectorBytes) {
        const __m128i distance = _mm_sub_epi64(load(block + at), flipped_lowest);
        all_above = _mm_and_si128(all_above, _mm_cmpgt_epi32(distance, top));
    }
    // The sign bits of the high halves' lanes, the second and the fourth.
    constexpr int kHighLanes = 0b1010;
    return (_mm_movemask_ps(_mm_castsi128_ps(all_above)) & kHighLanes) != kHighLanes;
}

std::size_t aligned_start(std::uintptr_t address, std::size_t alignment) {
    return (alignment - address % alignment) % alignment;
}

// Calls visit(offset) for the offsets into bytes (whose first lies at
// address) that are aligned to step and whose step bytes end by end, in
// order, until it returns true; those of a whole block only when may_hold
// says the block may hold what visit looks for.
template <std::size_t step, typename MayHold, typename Visit>
void visit_blocks(const std::byte* bytes, std::uintptr_t address, std::size_t end, MayHold may_hold,
                  Visit visit) {
    static_assert(kBlockBytes % step == 0);
    const auto each = [&](std::size_t from, std::size_t to) {
        for (std::size_t at = from; at + step <= to; at += step)
            if (visit(at))
                return true;
        return false;
    };
    // The first whole block is aligned to step as well.
    const std::size_t blocks = std::min(end, aligned_start(address, kBlockBytes));
    if (each(aligned_start(address, step), blocks))
        return;
    std::size_t block = blocks;
    for (; block + kBlockBytes <= end; block += kBlockBytes)
        if (may_hold(bytes + block) && each(block, block + kBlockBytes))
            return;
    each(block, end);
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
                               const SearchWindow& window, std::span<RecordShape> out) {
    const std::size_t limit = std::min(out.size(), kCandidatesPerChunk);
    if (chunk.size() < kCandidateRoom || limit == 0)
        return 0;
    const std::byte* bytes = chunk.data();
    std::size_t found = 0;
    // A start past the last leaves too little of the chunk for a record.
    const std::size_t starts_end = chunk.size() - kCandidateRoom + sizeof(std::uint32_t);
    const auto consider = [&](std::size_t offset) {
        std::uint32_t words[kRecordShapeWords];
        std::memcpy(words, bytes + offset, sizeof(std::uint32_t));
        if (!is_identity(words[0]))
            return false;
        std::memcpy(words, bytes + offset, sizeof words);
        if (!has_record_shape(words, window))
            return false;
        out[found++] = {address + offset, words[0]};
        return found == limit;
    };
    visit_blocks<sizeof(std::uint32_t)>(bytes, address, starts_end, block_has_identity, consider);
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
    const auto may_hold = [&](const std::byte* block) {
        return block_may_hold_value_in_span(block, lowest, span);
    };
    const auto consider = [&](std::size_t offset) {
        std::uint64_t value;
        std::memcpy(&value, bytes + offset, sizeof value);
        if (value - lowest > span || !std::binary_search(headers.begin(), headers.end(), value))
            return false;
        out[found++] = {address + offset, value};
        return found == limit;
    };
    visit_blocks<sizeof(std::uint64_t)>(bytes, address, chunk.size(), may_hold, consider);
    return found;
}

} // namespace ampleform
