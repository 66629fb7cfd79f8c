#include "persist/settings_reader.h"

#include "persist/whole_file.h"

#include <algorithm>
#include <array>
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

// A number read from the start of a value, and the text after it.
template <typename T>
struct Scanned {
    T value{};
    bool found = false; // false: no number at all, and the value is 0
    std::string_view rest;
};

NumberFit fit_of(bool found, std::string_view rest) {
    if (!found)
        return NumberFit::none;
    return rest.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos ? NumberFit::whole
                                                                           : NumberFit::text_after;
}

Scanned<std::int64_t> scan_decimal(std::string_view text) {
    const auto [digits, negative] = split_sign(text);
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, 10);
    if (error == std::errc::invalid_argument)
        return {0, false, text};
    const std::string_view rest = digits.substr(static_cast<std::size_t>(end - digits.data()));
    constexpr auto top = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (error == std::errc::result_out_of_range || magnitude > top)
        return {negative ? std::numeric_limits<std::int64_t>::min()
                         : std::numeric_limits<std::int64_t>::max(),
                true, rest};
    const auto value = static_cast<std::int64_t>(magnitude);
    return {negative ? -value : value, true, rest};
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
            ? std::clamp(scan_decimal(number.substr(at + 1)).value, -exponent_limit, exponent_limit)
            : 0;
    return order + exponent > 0;
}

// The C++ library's hex reader takes an exponent with two signs ("p+-3");
// strtod ends the number before such a "p", and so does the text handed over.
std::string_view before_malformed_exponent(std::string_view text) {
    const std::size_t mark = text.find_first_of("pP");
    if (mark == std::string_view::npos)
        return text;
    std::size_t digit = mark + 1;
    if (digit < text.size() && (text[digit] == '+' || text[digit] == '-'))
        ++digit;
    const bool well_formed =
        digit < text.size() && std::isdigit(static_cast<unsigned char>(text[digit])) != 0;
    return well_formed ? text : text.substr(0, mark);
}

// A real number at the start of text, as strtod reads it after the sign;
// false when there is none. end: where the number stops.
bool leading_real(std::string_view text, std::chars_format format, double& value,
                  const char*& end) {
    if (format == std::chars_format::hex)
        text = before_malformed_exponent(text);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, format);
    if (result.ec == std::errc::invalid_argument)
        return false;
    end = result.ptr;
    if (result.ec == std::errc::result_out_of_range) {
        const std::string_view number = text.substr(0, static_cast<std::size_t>(end - text.data()));
        value = too_large(number, format == std::chars_format::hex)
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
    }
    return true;
}

// strtoul or strtoull in base 16, before their limits: the digits' magnitude
// (nothing when it is beyond 64 bits), the sign, and where the number ends.
struct HexText {
    std::optional<std::uint64_t> magnitude;
    bool negative = false;
    bool found = false;
    std::string_view rest;
};

HexText scan_hex(std::string_view text) {
    auto [digits, negative] = split_sign(text);
    const bool prefixed = has_hex_prefix(digits);
    if (prefixed)
        digits.remove_prefix(2);
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, 16);
    if (error == std::errc::invalid_argument) {
        // A "0x" without digits reads as the 0 before its x.
        const std::string_view after_zero(digits.data() - 1, digits.size() + 1);
        return {0, negative, prefixed, prefixed ? after_zero : text};
    }
    const std::string_view rest = digits.substr(static_cast<std::size_t>(end - digits.data()));
    if (error == std::errc::result_out_of_range)
        return {std::nullopt, negative, true, rest};
    return {magnitude, negative, true, rest};
}

Scanned<double> scan_real(std::string_view text) {
    const auto [number, negative] = split_sign(text);
    double magnitude = 0.0;
    const char* end = nullptr;
    // from_chars takes a minus sign of its own; strtod takes one sign only.
    const bool read = (number.empty() || number.front() != '-') &&
                      ((has_hex_prefix(number) && starts_hex_significand(number.substr(2)) &&
                        leading_real(number.substr(2), std::chars_format::hex, magnitude, end)) ||
                       leading_real(number, std::chars_format::general, magnitude, end));
    if (!read)
        return {0.0, false, text}; // no number: no sign either
    const std::string_view rest(end, static_cast<std::size_t>(number.data() + number.size() - end));
    return {negative ? -magnitude : magnitude, true, rest};
}

} // namespace

SettingsMap parse_settings_text(std::string_view text, ReadNotes* notes) {
    SettingsMap settings;
    for (int number = 1; !text.empty(); ++number) {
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
            if (notes != nullptr)
                notes->line_without_equals(line, number);
            continue;
        }
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (notes != nullptr)
            notes->key_line(key, value, number);
        settings.insert_or_assign(std::string(key), std::string(value));
    }
    return settings;
}

SettingsMap read_settings_file(const std::string& path, bool* opened, ReadNotes* notes) {
    const std::optional<std::string> bytes = read_whole_file(path);
    if (opened != nullptr) {
        *opened = bytes.has_value();
    }
    return bytes ? parse_settings_text(*bytes, notes) : SettingsMap{};
}

std::int64_t parse_decimal(const std::string& value) {
    return scan_decimal(value).value;
}

std::uint64_t parse_hex(const std::string& value) {
    const HexText hex = scan_hex(value);
    if (!hex.magnitude)
        return std::numeric_limits<std::uint64_t>::max(); // whatever the sign, as strtoull
    return hex.negative ? 0 - *hex.magnitude : *hex.magnitude;
}

std::uint32_t parse_hex32(const std::string& value) {
    const HexText hex = scan_hex(value);
    constexpr std::uint64_t top = std::numeric_limits<std::uint32_t>::max();
    if (!hex.magnitude || *hex.magnitude > top)
        return static_cast<std::uint32_t>(top); // whatever the sign, as strtoul
    const auto low = static_cast<std::uint32_t>(*hex.magnitude);
    return hex.negative ? 0u - low : low;
}

float parse_real(const std::string& value) {
    return static_cast<float>(scan_real(value).value);
}

std::string general_text(float value) {
    std::array<char, 32> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(),
                                   static_cast<double>(value), std::chars_format::general, 6)
                         .ptr;
    return std::string(digits.data(), end);
}

NumberFit decimal_fit(const std::string& value) {
    const Scanned<std::int64_t> decimal = scan_decimal(value);
    return fit_of(decimal.found, decimal.rest);
}

NumberFit hex_fit(const std::string& value) {
    const HexText hex = scan_hex(value);
    return fit_of(hex.found, hex.rest);
}

NumberFit real_fit(const std::string& value) {
    const Scanned<double> real = scan_real(value);
    return fit_of(real.found, real.rest);
}

} // namespace ampleform
