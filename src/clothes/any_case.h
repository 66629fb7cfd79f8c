// Comparing the game's names without regard to the case of ASCII letters, as
// bone names are matched.
#pragma once

#include <algorithm>
#include <string_view>

namespace ampleform {

constexpr char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// lower_prefix is written in lower case.
constexpr bool starts_with_any_case(std::string_view text, std::string_view lower_prefix) {
    return text.size() >= lower_prefix.size() &&
           std::equal(lower_prefix.begin(), lower_prefix.end(), text.begin(),
                      [](char p, char t) { return p == lower_ascii(t); });
}

// lower_other is written in lower case.
constexpr bool equals_any_case(std::string_view text, std::string_view lower_other) {
    return text.size() == lower_other.size() && starts_with_any_case(text, lower_other);
}

} // namespace ampleform
