#include "gameui/game_text.h"

#include <algorithm>
#include <cstring>

namespace ampleform {
namespace {

// The smallest page the system maps: a text read within one reads no byte
// of a page that may be missing.
constexpr std::uintptr_t kPage = 0x1000;

} // namespace

void read_game_text(GameMemoryRead read, std::uintptr_t address, std::span<char> out) {
    const std::size_t room = out.size() - 1;
    std::size_t length = 0;
    while (length < room) {
        const std::uintptr_t at = address + length;
        const std::size_t piece = std::min<std::size_t>(kPage - at % kPage, room - length);
        char* const into = out.data() + length;
        if (!read(at, into, piece)) {
            out[0] = '\0';
            return;
        }
        if (std::memchr(into, '\0', piece) != nullptr)
            return;
        length += piece;
    }
    out[room] = '\0';
}

} // namespace ampleform
