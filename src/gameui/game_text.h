// Copying a text out of game memory, where the page after its end may not be
// readable: the copy never reads past the page that holds its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ampleform {

// Copies length bytes of game memory at address into out; false when the
// copy faulted or the address is no pointer of the game's.
using GameMemoryRead = bool (*)(std::uintptr_t address, void* out, std::size_t length);

// The NUL-terminated text at address, cut to out.size() - 1 characters and
// NUL-terminated in out; out holds an empty text when a read faults before
// the end. out must hold at least one character.
void read_game_text(GameMemoryRead read, std::uintptr_t address, std::span<char> out);

} // namespace ampleform
