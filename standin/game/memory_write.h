// Writing into memory whose pages may be reserved only, read-only or code:
// what the stand-in does whenever it puts routines or data in place.
#pragma once

#include <cstdint>
#include <span>

namespace standin {

enum class PageUse {
    data, // new pages are committed read-write
    code, // new pages are committed executable, and data pages become executable
};

// Copies bytes to the address page by page: reserved pages are committed for
// their use, protections are lifted for the copy and put back, and the
// instruction cache is flushed.
void write_memory(std::byte* at, std::span<const std::uint8_t> bytes, PageUse use);

} // namespace standin
