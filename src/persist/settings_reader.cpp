#include "persist/settings_reader.h"

#include "persist/whole_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

namespace ampleform {
namespace {

struct SignedText {
    std::string_view rest;
    bool negative = false;
};

// The C library's number prefix: white space of the "C" locale, then one sign.
SignedText split_sign(std::string_view text) {
    text.remove_prefix(std::min(text.find_first_not_of(" \t\n\v\f\r"), text.size()));
    const bool negative = !text.empty() && text.front() == '-';
    if (negative || (!text.empty() && text.front() == '+')) {
        text.remove_prefix(1);
    }
    return {text, negative};
}

bool has_hex_prefix(std::string_view text) {
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// After "0x" strtod wants hex digits; from_chars would also take a sign, "inf" or "nan".
bool starts_hex_significand(std::string_view text) {
    return !text.empty() &&
           (std::isxdigit(static_cast<unsigned char>(text.front())) != 0 || text.front() == '.');
}

// The digits at the start of text (0 when there are none); nothing when they
// do not fit in 64 bits.
std::optional<std::uint64_t> leading_digits(std::string_view text, int base) {
    std::uint64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (result.ec == std::errc::result_out_of_range) {
        return std::nullopt;
    }
    return value;
}

std::int64_t decimal_value(std::string_view text) {
    const auto [digits, negative] = split_sign(text);
    constexpr auto top = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const std::uint64_t magnitude =
        leading_digits(digits, 10).value_or(std::numeric_limits<std::uint64_t>::max());
    if (magnitude > top) {
        return negative ? std::numeric_limits<std::int64_t>::min()
                        : std::numeric_limits<std::int64_t>::max();
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    return negative ? -value : value;
}

// For a number out of the range of f64: whether it is too large rather than too
// small, from where its first significant digit sits once the exponent is
// applied. The two cases lie hundreds of decimal places away from 1.
bool too_large(std::string_view number, bool hex) {
    const std::int64_t digit_weight = hex ? 4 : 1; // hex exponents count bits
    const char exponent_mark = hex ? 'p' : 'e';
    std::int64_t order = 0;
    bool in_fraction = false;
    bool significant = false;
    std::size_t at = 0;
    for (; at < number.size(); ++at) {
        const char c = number[at];
        if (c == '.') {
            in_fraction = true;
            continue;
        }
        if ((c | 0x20) == exponent_mark) {
            break;
        }
        significant = significant || c != '0';
        if (!in_fraction && significant) {
            order += digit_weight;
        } else if (in_fraction && !significant) {
            order -= digit_weight;
        }
    }
    // The order is bounded by the text's length; the exponent is cut to keep the sum in range.
    constexpr std::int64_t exponent_limit = std::int64_t{1} << 48;
    const std::int64_t exponent =
        at < number.size()
            ? std::clamp(decimal_value(number.substr(at + 1)), -exponent_limit, exponent_limit)
            : 0;
    return order + exponent > 0;
}

// A real number at the start of text, as strtod reads it after the sign;
// false when there is none.
bool leading_real(std::string_view text, std::chars_format format, double& value) {
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, format);
    if (error == std::errc::invalid_argument) {
        return false;
    }
    if (error == std::errc::result_out_of_range) {
        const std::string_view number = text.substr(0, static_cast<std::size_t>(end - text.data()));
        value = too_large(number, format == std::chars_format::hex)
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
    }
    return true;
}

} // namespace

SettingsMap parse_settings_text(std::string_view text) {
    SettingsMap settings;
    while (!text.empty()) {
        const std::size_t line_end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, line_end);
        text.remove_prefix(std::min(line_end + 1, text.size()));
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#' || line.front() == ';') {
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        settings.insert_or_assign(std::string(line.substr(0, equals)),
                                  std::string(line.substr(equals + 1)));
    }
    return settings;
}

SettingsMap read_settings_file(const std::string& path, bool* opened) {
    const std::optional<std::string> bytes = read_whole_file(path);
    if (opened != nullptr) {
        *opened = bytes.has_value();
    }
    return bytes ? parse_settings_text(*bytes) : SettingsMap{};
}

std::int64_t parse_decimal(const std::string& value) {
    return decimal_value(value);
}

std::uint64_t parse_hex(const std::string& value) {
    auto [digits, negative] = split_sign(value);
    if (has_hex_prefix(digits)) {
        digits.remove_prefix(2);
    }
    const std::optional<std::uint64_t> magnitude = leading_digits(digits, 16);
    if (!magnitude) {
        return std::numeric_limits<std::uint64_t>::max(); // whatever the sign, as strtoull
    }
    return negative ? 0 - *magnitude : *magnitude;
}

std::uint32_t parse_hex32(const std::string& value) {
    auto [digits, negative] = split_sign(value);
    if (has_hex_prefix(digits)) {
        digits.remove_prefix(2);
    }
    const std::optional<std::uint64_t> magnitude = leading_digits(digits, 16);
    constexpr std::uint64_t top = std::numeric_limits<std::uint32_t>::max();
    if (!magnitude || *magnitude > top) {
        return static_cast<std::uint32_t>(top); // whatever the sign, as strtoul
    }
    const auto low = static_cast<std::uint32_t>(*magnitude);
    return negative ? 0u - low : low;
}

float parse_real(const std::string& value) {
    const auto [number, negative] = split_sign(value);
    double magnitude = 0.0;
    // from_chars takes a minus sign of its own; strtod takes one sign only.
    const bool read = (number.empty() || number.front() != '-') &&
                      ((has_hex_prefix(number) && starts_hex_significand(number.substr(2)) &&
                        leading_real(number.substr(2), std::chars_format::hex, magnitude)) ||
                       leading_real(number, std::chars_format::general, magnitude));
    if (!read) {
        return 0.0f; // no number: no sign either
    }
    return static_cast<float>(negative ? -magnitude : magnitude);
}

} // namespace ampleform
