#include "game/pattern.h"

#include "game/byte_frequency.h"

#include <algorithm>
#include <array>
#include <bit>
#include <emmintrin.h>
#include <optional>

namespace ampleform {
namespace {

std::optional<std::uint8_t> hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

bool matches_from(const Pattern& pattern, const std::uint8_t* memory, std::size_t from) {
    for (std::size_t i = from; i < pattern.size(); ++i) {
        if ((memory[i] & pattern.mask[i]) != pattern.bytes[i])
            return false;
    }
    return true;
}

// In the image search the first byte is compared literally: a wildcard there
// stands for the byte 0.
bool starts_here(const Pattern& pattern, const std::uint8_t* at) {
    return at[0] == pattern.bytes[0] && matches_from(pattern, at, 1);
}

// The starts one SSE2 compare covers, and the starts looked at before a
// branch: most of the code has neither anchor.
constexpr std::size_t kBlock = 16;
constexpr std::size_t kWideBlock = 4 * kBlock;

struct Anchor {
    std::size_t offset = 0;
    std::uint8_t byte = 0;
};

// The two bytes that must match which code holds least often: the fewer
// starts they let through, the fewer full compares. A pattern with only one
// byte that must match anchors on it twice.
std::array<Anchor, 2> choose_anchors(const Pattern& pattern) {
    const auto frequency = [&](std::size_t i) { return kCodeByteFrequency[pattern.bytes[i]]; };
    std::size_t rarest = 0;
    std::optional<std::size_t> next;
    for (std::size_t i = 1; i < pattern.size(); ++i) {
        if (pattern.mask[i] == 0)
            continue;
        if (frequency(i) < frequency(rarest)) {
            next = rarest;
            rarest = i;
        } else if (!next || frequency(i) < frequency(*next)) {
            next = i;
        }
    }
    const std::size_t other = next.value_or(rarest);
    return {Anchor{rarest, pattern.bytes[rarest]}, Anchor{other, pattern.bytes[other]}};
}

// Which starts have both anchor bytes at their offsets, 16 starts a compare.
// The caller passes only blocks whose every start leaves room for the whole
// pattern, so no load reaches past the region's end.
class AnchorFilter {
  public:
    explicit AnchorFilter(const std::array<Anchor, 2>& anchors)
        : first_offset_(anchors[0].offset), second_offset_(anchors[1].offset),
          first_(_mm_set1_epi8(static_cast<char>(anchors[0].byte))),
          second_(_mm_set1_epi8(static_cast<char>(anchors[1].byte))) {}

    // Bit i is set when the start at + i has both anchors.
    std::uint64_t hits(const std::uint8_t* at) const {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(compare(at)));
    }

    bool any_in_wide(const std::uint8_t* at) const {
        const __m128i any =
            _mm_or_si128(_mm_or_si128(compare(at), compare(at + kBlock)),
                         _mm_or_si128(compare(at + 2 * kBlock), compare(at + 3 * kBlock)));
        return _mm_movemask_epi8(any) != 0;
    }

    std::uint64_t wide_hits(const std::uint8_t* at) const {
        std::uint64_t all = 0;
        for (std::size_t block = 0; block < kWideBlock; block += kBlock)
            all |= hits(at + block) << block;
        return all;
    }

  private:
    __m128i compare(const std::uint8_t* at) const {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + first_offset_));
        const __m128i second =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + second_offset_));
        return _mm_and_si128(_mm_cmpeq_epi8(first, first_), _mm_cmpeq_epi8(second, second_));
    }

    std::size_t first_offset_;
    std::size_t second_offset_;
    __m128i first_;
    __m128i second_;
};

} // namespace

Pattern parse_pattern(std::string_view text, std::size_t max_tokens) {
    Pattern pattern;
    std::size_t at = 0;
    while (pattern.size() < max_tokens) {
        while (at < text.size() && text[at] == ' ')
            ++at;
        if (at == text.size())
            break;
        if (text[at] == '?') {
            pattern.bytes.push_back(0);
            pattern.mask.push_back(0);
            at = std::min(at + 2, text.size());
            continue;
        }
        const auto high = hex_digit(text[at]);
        const auto low = at + 1 < text.size() ? hex_digit(text[at + 1]) : std::nullopt;
        if (!high || !low)
            return {};
        pattern.bytes.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
        pattern.mask.push_back(0xFF);
        at += 2;
    }
    return pattern;
}

bool matches(const Pattern& pattern, const std::uint8_t* memory) {
    return !pattern.empty() && matches_from(pattern, memory, 0);
}

RegionMatches find_in_region(std::span<const std::uint8_t> region, const Pattern& pattern) {
    RegionMatches found;
    if (pattern.empty() || region.size() < pattern.size())
        return found;
    const std::uint8_t* begin = region.data();
    // Starts from this one on would run past the region's end.
    const std::size_t starts = region.size() - pattern.size() + 1;
    const AnchorFilter filter(choose_anchors(pattern));

    // Confirms the starts whose bits are set, lowest first; true at the second
    // match.
    const auto confirm = [&](std::size_t block, std::uint64_t hits) {
        for (; hits != 0; hits &= hits - 1) {
            const std::size_t start = block + static_cast<std::size_t>(std::countr_zero(hits));
            if (!starts_here(pattern, begin + start))
                continue;
            if (found.count++ == 0)
                found.first = start;
            if (found.count == 2)
                return true;
        }
        return false;
    };

    // Every load of a block lies inside the region: its last start leaves
    // room for the whole pattern.
    std::size_t block = 0;
    for (; block + kWideBlock <= starts; block += kWideBlock) {
        if (filter.any_in_wide(begin + block) && confirm(block, filter.wide_hits(begin + block)))
            return found;
    }
    for (; block + kBlock <= starts; block += kBlock) {
        if (confirm(block, filter.hits(begin + block)))
            return found;
    }
    // Fewer starts than a block: each is tried in full.
    confirm(block, starts == block ? 0 : ~std::uint64_t{0} >> (64 - (starts - block)));
    return found;
}

} // namespace ampleform
