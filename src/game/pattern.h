// Code signatures as the plug-in writes them: tokens of two hexadecimal digits,
// or "??" for any byte, spaces between tokens optional. The matching here works
// on plain bytes; the search of the game's image is signature.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ampleform {

// Tokens read for the image search and for the check at an address.
inline constexpr std::size_t kSearchTokens = 96;
inline constexpr std::size_t kCheckTokens = 64;

struct Pattern {
    std::vector<std::uint8_t> bytes; // the byte to match; 0 at a wildcard
    std::vector<std::uint8_t> mask;  // 0xFF where the byte must match, 0 at a wildcard

    std::size_t size() const { return bytes.size(); }
    bool empty() const { return bytes.empty(); }
};

// Reads at most max_tokens tokens and ignores the rest of the text. A token
// beginning with "?" is a wildcard and takes two characters. A token that is
// not two hexadecimal digits makes the whole pattern empty, and an empty
// pattern matches nothing.
Pattern parse_pattern(std::string_view text, std::size_t max_tokens);

// True when memory, which holds at least pattern.size() bytes, has every
// non-wildcard byte of a non-empty pattern.
bool matches(const Pattern& pattern, const std::uint8_t* memory);

// The matches of one region in the image search: at most two are counted.
struct RegionMatches {
    std::size_t count = 0;
    std::size_t first = 0; // offset of the first match in the region
};

// Every start at which the whole pattern fits in region. The first byte is
// compared literally, so a wildcard there stands for the byte 0.
RegionMatches find_in_region(std::span<const std::uint8_t> region, const Pattern& pattern);

} // namespace ampleform
