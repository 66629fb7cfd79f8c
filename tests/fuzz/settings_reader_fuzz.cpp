// Feeds arbitrary file text to the settings reader. Besides staying clean
// under the sanitizers, the map must hold only what a line can carry, come back
// the same once written as CRLF lines, and every value must convert exactly as
// the C library converts it (this process keeps the "C" locale).
#include "persist/settings_reader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool same_float(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

void check_values(const std::string& value) {
    if (ampleform::parse_decimal(value) != std::strtoll(value.c_str(), nullptr, 10) ||
        ampleform::parse_hex(value) != std::strtoull(value.c_str(), nullptr, 16) ||
        !same_float(ampleform::parse_real(value),
                    static_cast<float>(std::strtod(value.c_str(), nullptr)))) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ampleform::SettingsMap settings =
        ampleform::parse_settings_text({reinterpret_cast<const char*>(data), size});
    std::string crlf_lines;
    for (const auto& [key, value] : settings) {
        const bool comment = !key.empty() && (key.front() == '#' || key.front() == ';');
        if (comment || key.find_first_of("=\n") != std::string::npos ||
            value.find('\n') != std::string::npos) {
            std::abort();
        }
        check_values(value);
        crlf_lines += key + "=" + value + "\r\n";
    }
    if (ampleform::parse_settings_text(crlf_lines) != settings) {
        std::abort();
    }
    return 0;
}
