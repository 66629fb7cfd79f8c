// The key=value syntax that every text file of the plug-in shares, and the
// conversions the file readers apply to the values they look up.
#pragma once

#include "persist/read_notes.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace ampleform {

// Keys ordered by plain byte comparison; keys and values are kept byte for byte.
using SettingsMap = std::map<std::string, std::string>;

// Reads the file's key=value lines. A file that cannot be opened or read gives
// an empty map and, when asked for, opened = false. Any bytes are accepted.
// notes, when given, learn the line of every key and each line the map leaves out.
SettingsMap read_settings_file(const std::string& path, bool* opened = nullptr,
                               ReadNotes* notes = nullptr);
// The same for a file's bytes already in memory.
SettingsMap parse_settings_text(std::string_view text, ReadNotes* notes = nullptr);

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

// printf "%g" of the value in the "C" locale whatever the process's: how
// garments.ini writes its values, and how a value taken is shown.
std::string general_text(float value);

// How much of the value each conversion above takes.
NumberFit decimal_fit(const std::string& value);
NumberFit hex_fit(const std::string& value);
NumberFit real_fit(const std::string& value);

} // namespace ampleform
