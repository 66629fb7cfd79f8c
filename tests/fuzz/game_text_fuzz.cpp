// Reads a game text out of fuzzed memory, as the plug-in copies the Fitness
// app's body line: the text may start anywhere in a page, run on to the end
// of the memory that can be read and hold any bytes. The copy must be exactly
// the text up to its NUL (cut at 255 characters), or empty when the memory
// ends first, and no read may leave the memory or cross a page.
#include "gameui/game_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kPage = 0x1000;

struct Memory {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

Memory g_memory;

bool read_memory(std::uintptr_t address, void* out, std::size_t length) {
    if (length == 0 || address / kPage != (address + length - 1) / kPage)
        std::abort();
    if (address < g_memory.begin || address + length > g_memory.end)
        return false;
    std::memcpy(out, reinterpret_cast<const void*>(address), length);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // The first two bytes place the text within a page; the memory that can
    // be read runs from the text to the end of the page its last byte is in,
    // filled up with a byte that ends no text.
    const std::size_t start = (data[0] | data[1] << 8) % kPage;
    data += 2;
    size -= 2;
    static std::vector<char> pages(5 * kPage);
    char* const aligned = reinterpret_cast<char*>(
        (reinterpret_cast<std::uintptr_t>(pages.data()) + kPage - 1) & ~(kPage - 1));
    const std::size_t length = std::min(size, 3 * kPage);
    char* const text = aligned + start;
    const std::size_t readable = (start + length + kPage - 1) / kPage * kPage - start;
    std::memset(text, 'x', readable);
    std::memcpy(text, data, length);
    g_memory = {reinterpret_cast<std::uintptr_t>(text),
                reinterpret_cast<std::uintptr_t>(text) + readable};

    char out[256];
    std::memset(out, '?', sizeof out);
    ampleform::read_game_text(read_memory, g_memory.begin, out);

    const std::size_t room = sizeof out - 1;
    const void* nul = std::memchr(text, '\0', std::min(readable, room));
    std::size_t expected = 0;
    if (nul != nullptr)
        expected = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
    else if (readable >= room)
        expected = room;
    if (std::strlen(out) != expected || std::memcmp(out, text, expected) != 0)
        std::abort();
    return 0;
}
