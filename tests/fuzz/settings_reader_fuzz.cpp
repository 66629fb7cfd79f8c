// Feeds arbitrary file contents to the settings reader. Besides staying clean
// under the sanitizers, the map must hold only what a line can carry, survive
// being written back as CRLF lines, and every value must convert exactly as
// the C library converts it (this process keeps the "C" locale).
#include "persist/settings_reader.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

namespace {

// One file per fuzzing process, removed when the process ends.
class ScratchFile {
  public:
    ScratchFile()
        : path_((std::filesystem::temp_directory_path() /
                 ("ampleform_settings_fuzz_" + std::to_string(std::random_device{}())))
                    .string()) {}
    ~ScratchFile() { std::remove(path_.c_str()); }

    const std::string& write(const void* bytes, std::size_t size) const {
        std::FILE* file = std::fopen(path_.c_str(), "wb");
        if (file == nullptr || std::fwrite(bytes, 1, size, file) != size ||
            std::fclose(file) != 0) {
            std::abort();
        }
        return path_;
    }

  private:
    std::string path_;
};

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
    static const ScratchFile scratch;
    bool opened = false;
    const ampleform::SettingsMap settings =
        ampleform::read_settings_file(scratch.write(data, size), &opened);
    if (!opened) {
        std::abort();
    }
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
    if (ampleform::read_settings_file(scratch.write(crlf_lines.data(), crlf_lines.size())) !=
        settings) {
        std::abort();
    }
    return 0;
}
