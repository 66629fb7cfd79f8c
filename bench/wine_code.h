// Real x86-64 code for the benchmarks and the byte table: the .text sections
// of the 64-bit PE DLLs that the Wine package installs, found through the
// folders Wine names to its programs in WINEDLLDIR0, WINEDLLDIR1, ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ampleform::bench {

struct CodeSample {
    std::vector<std::uint8_t> bytes; // every .text section, one after the other
    std::size_t dlls = 0;
    std::string folder; // the last folder the DLLs came from
};

// The code of every 64-bit PE DLL in Wine's x86_64-windows folders, at most
// limit bytes of it; no DLLs when none is found (not running under Wine).
CodeSample wine_code(std::size_t limit);

// The Wine that runs this program, as it names its version; "" when none.
std::string wine_version();

} // namespace ampleform::bench
