#include "game/pattern.h"

#include <algorithm>
#include <cstring>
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
    const std::uint8_t* last_start = begin + (region.size() - pattern.size());
    for (const std::uint8_t* at = begin; at <= last_start; ++at) {
        at = static_cast<const std::uint8_t*>(
            std::memchr(at, pattern.bytes[0], static_cast<std::size_t>(last_start - at) + 1));
        if (at == nullptr)
            break;
        if (!matches_from(pattern, at, 1))
            continue;
        if (found.count++ == 0)
            found.first = static_cast<std::size_t>(at - begin);
        if (found.count == 2)
            break;
    }
    return found;
}

} // namespace ampleform
