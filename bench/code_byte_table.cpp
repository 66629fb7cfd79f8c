// Writes src/game/byte_frequency.cpp to standard output: how often each byte
// value occurs in the .text sections of the 64-bit PE DLLs that the Wine
// package installs. Run under Wine from the repository's top folder:
//   scripts/wine-run build/windows/bin/code_byte_table.exe > src/game/byte_frequency.cpp
#include "wine_code.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

constexpr int kValuesPerLine = 8;

} // namespace

int main() {
    const ampleform::bench::CodeSample code =
        ampleform::bench::wine_code(std::numeric_limits<std::size_t>::max());
    if (code.bytes.empty()) {
        std::fprintf(stderr, "no 64-bit PE DLLs of Wine's found: run this under Wine\n");
        return 1;
    }
    std::array<std::uint64_t, 256> counts{};
    for (const std::uint8_t byte : code.bytes)
        ++counts[byte];

    const double total = static_cast<double>(code.bytes.size());
    std::printf("// Made by bench/code_byte_table.cpp under Wine %s: the bytes of the .text\n"
                "// sections of the %zu 64-bit PE DLLs in Wine's x86_64-windows folder, %.1f "
                "MiB\n"
                "// of code, counted per byte value. Run it again to make this file anew.\n",
                ampleform::bench::wine_version().c_str(), code.dlls, total / (1u << 20));
    std::printf("#include \"game/byte_frequency.h\"\n\n"
                "namespace ampleform {\n\n"
                "// clang-format off\n"
                "const std::array<std::uint32_t, 256> kCodeByteFrequency = {\n");
    for (int value = 0; value < 256; ++value) {
        const auto per_million =
            static_cast<unsigned>(static_cast<double>(counts[value]) / total * 1e6 + 0.5);
        if (value % kValuesPerLine == 0)
            std::printf("    /* %02X */", value);
        std::printf(" %6u,%s", per_million,
                    value % kValuesPerLine == kValuesPerLine - 1 ? "\n" : "");
    }
    std::printf("};\n// clang-format on\n\n} // namespace ampleform\n");
    return 0;
}
