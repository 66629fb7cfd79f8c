// The key=value syntax that every text file of the plug-in shares, and the
// conversions the file readers apply to the values they look up.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace ampleform {

// Keys ordered by plain byte comparison; keys and values are kept byte for byte.
using SettingsMap = std::map<std::string, std::string>;

// Reads the file's key=value lines. A file that cannot be opened or read gives
// an empty map and, when asked for, opened = false. Any bytes are accepted.
SettingsMap read_settings_file(const std::string& path, bool* opened = nullptr);
// The same for a file's bytes already in memory.
SettingsMap parse_settings_text(std::string_view text);

// atol rules (leading white space, optional sign, digits up to the first other
// character, 0 when there are none), saturating at the 64-bit limits.
std::int64_t parse_decimal(const std::string& value);
// strtoull rules in base 16 with an optional "0x" prefix; 0 when there are no digits.
std::uint64_t parse_hex(const std::string& value);
// strtoul rules in base 16 with an unsigned long of 32 bits, as the game's
// C library has it: a number beyond 32 bits gives 0xFFFFFFFF.
std::uint32_t parse_hex32(const std::string& value);
// strtod rules of the "C" locale whatever the process's locale, narrowed to f32.
float parse_real(const std::string& value);

} // namespace ampleform
