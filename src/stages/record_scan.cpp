#include "stages/record_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <emmintrin.h>

namespace ampleform {
namespace {

// Both scans look at memory a block at a time, blocks aligned to the block's
// size in the address space: a block without a word that may be an identity
// (or a value near the headers) costs one SSE2 load and one to three vector
// instructions per 16 bytes and a single branch, near a plain read. Of the few
// blocks that pass, only the words a vector compare picks are looked at.
constexpr std::size_t kBlockBytes = 128;
constexpr std::size_t kVectorBytes = 16;
// A block's vectors are folded into this many values side by side, so that
// the folds do not wait on each other.
constexpr std::size_t kChains = 4;

constexpr std::uint32_t kJasonIdentity = kCharacterIdentity[Character::jason];
constexpr std::uint32_t kLuciaIdentity = kCharacterIdentity[Character::lucia];

bool is_identity(std::uint32_t word) {
    return (word == kJasonIdentity) | (word == kLuciaIdentity);
}

__m128i load(const std::byte* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

int sign_bits(__m128i lanes) {
    return _mm_movemask_ps(_mm_castsi128_ps(lanes));
}

// Whether some word of the block may be an identity: whether one holds
// Jason's low half or Lucia's high half where they lie in a word. Each
// identity holds one of them and few other words do: one compare a vector, as
// cheap as the test can be.
bool block_may_hold_identity(const std::byte* block) {
    constexpr std::uint32_t kHighHalf = 0xFFFF0000u;
    const __m128i halves = _mm_set1_epi32(
        static_cast<int>((kLuciaIdentity & kHighHalf) | (kJasonIdentity & ~kHighHalf)));
    __m128i any[kChains] = {};
    for (std::size_t at = 0; at < kBlockBytes; at += kVectorBytes)
        any[at / kVectorBytes % kChains] = _mm_or_si128(any[at / kVectorBytes % kChains],
                                                        _mm_cmpeq_epi16(load(block + at), halves));
    for (std::size_t chain = 1; chain < kChains; ++chain)
        any[0] = _mm_or_si128(any[0], any[chain]);
    return _mm_movemask_epi8(any[0]) != 0;
}

// The words of the block that are an identity, a bit each from the lowest.
std::uint64_t identity_words(const std::byte* block) {
    static_assert(kBlockBytes / sizeof(std::uint32_t) <= 64);
    if (!block_may_hold_identity(block))
        return 0;
    const __m128i jason = _mm_set1_epi32(static_cast<int>(kJasonIdentity));
    const __m128i lucia = _mm_set1_epi32(static_cast<int>(kLuciaIdentity));
    std::uint64_t words = 0;
    for (std::size_t at = 0; at < kBlockBytes; at += kVectorBytes) {
        const __m128i four = load(block + at);
        const __m128i is = _mm_or_si128(_mm_cmpeq_epi32(four, jason), _mm_cmpeq_epi32(four, lucia));
        words |= static_cast<std::uint64_t>(sign_bits(is)) << (at / sizeof(std::uint32_t));
    }
    return words;
}

// Picks the values v of a block that may have v - lowest <= span, unsigned:
// those whose distance v - lowest has a high half not above the span's. Those
// with the span's high half and a low half above it are picked too, and
// checked in full by the caller. SSE2 compares only signed 32-bit lanes:
// subtracting a further 2^63 flips each distance's top bit, so that its high
// half compares as unsigned against the span's with its top bit flipped. The
// low halves' lanes are compared too, and left out.
class NearHeaders {
  public:
    NearHeaders(std::uint64_t lowest, std::uint64_t span)
        : flipped_lowest_(_mm_set1_epi64x(static_cast<long long>(lowest + kTopBit))),
          top_(_mm_set1_epi32(
              static_cast<int>(static_cast<std::uint32_t>(span >> 32) ^ kHalfTopBit))) {}

    // The values picked, a bit each from the lowest.
    std::uint64_t values(const std::byte* block) const {
        static_assert(kBlockBytes / sizeof(std::uint64_t) <= 64);
        __m128i all_above[kChains];
        for (__m128i& chain : all_above)
            chain = _mm_set1_epi32(-1);
        for (std::size_t at = 0; at < kBlockBytes; at += kVectorBytes)
            all_above[at / kVectorBytes % kChains] =
                _mm_and_si128(all_above[at / kVectorBytes % kChains], above(block + at));
        for (std::size_t chain = 1; chain < kChains; ++chain)
            all_above[0] = _mm_and_si128(all_above[0], all_above[chain]);
        if ((sign_bits(all_above[0]) & kHighLanes) == kHighLanes)
            return 0;
        std::uint64_t values = 0;
        for (std::size_t at = 0; at < kBlockBytes; at += kVectorBytes) {
            const int lanes = sign_bits(above(block + at));
            // The second lane's bit for the first value, the fourth's for the next.
            const int both_above = (lanes >> 1 & 0b01) | (lanes >> 2 & 0b10);
            values |= static_cast<std::uint64_t>(both_above ^ 0b11) << (at / sizeof(std::uint64_t));
        }
        return values;
    }

  private:
    static constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;
    static constexpr std::uint32_t kHalfTopBit = 0x80000000u;
    // The sign bits of the high halves' lanes, the second and the fourth.
    static constexpr int kHighLanes = 0b1010;

    __m128i above(const std::byte* two) const {
        return _mm_cmpgt_epi32(_mm_sub_epi64(load(two), flipped_lowest_), top_);
    }

    __m128i flipped_lowest_;
    __m128i top_;
};

std::size_t aligned_start(std::uintptr_t address, std::size_t alignment) {
    return (alignment - address % alignment) % alignment;
}

// Calls visit(offset) for the offsets into bytes (whose first lies at
// address) that are aligned to step and whose step bytes end by end, in
// order, until it returns true; in a whole block only at those that picks
// gives, a bit each.
template <std::size_t step, typename Picks, typename Visit>
void visit_blocks(const std::byte* bytes, std::uintptr_t address, std::size_t end, Picks picks,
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
        for (std::uint64_t picked = picks(bytes + block); picked != 0; picked &= picked - 1)
            if (visit(block + std::countr_zero(picked) * step))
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
        std::uint32_t identity;
        std::memcpy(&identity, bytes + offset, sizeof identity);
        if (!is_identity(identity))
            return false;
        std::uint32_t words[kRecordShapeWords];
        std::memcpy(words, bytes + offset, sizeof words);
        if (!has_record_shape(words, window))
            return false;
        out[found++] = {address + offset, words[0]};
        return found == limit;
    };
    visit_blocks<sizeof(std::uint32_t)>(bytes, address, starts_end, identity_words, consider);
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
    const NearHeaders near(lowest, span);
    const auto picks = [&](const std::byte* block) { return near.values(block); };
    const auto consider = [&](std::size_t offset) {
        std::uint64_t value;
        std::memcpy(&value, bytes + offset, sizeof value);
        if (value - lowest > span || !std::binary_search(headers.begin(), headers.end(), value))
            return false;
        out[found++] = {address + offset, value};
        return found == limit;
    };
    visit_blocks<sizeof(std::uint64_t)>(bytes, address, chunk.size(), picks, consider);
    return found;
}

} // namespace ampleform
