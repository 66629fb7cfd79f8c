// Reads of game memory that never crash the process: a fault inside the copy
// makes the read report false. Callers keep the pointer rule: an address or a
// pointer read from game memory counts only when it is above kLowestPointer.
#pragma once

#include "game/layout.h"
#include "game/offsets.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ampleform {

// Copies length bytes from source; false when the copy faulted (the
// destination may then hold part of them). No region query: as cheap as a copy.
bool safe_read(std::uintptr_t source, void* destination, std::size_t length);

// Copies length bytes of ours over game memory at destination; false when
// the copy faulted (the game's memory may then hold part of them).
bool safe_write(std::uintptr_t destination, const void* source, std::size_t length);

// safe_read of [begin, end); false when end lies before begin.
bool safe_read_range(void* destination, std::uintptr_t begin, std::uintptr_t end);

// One value at address, which must lie above kLowestPointer.
template <typename T>
bool read_value(std::uintptr_t address, T& out) {
    static_assert(std::is_trivially_copyable_v<T>);
    return address > kLowestPointer && safe_read(address, &out, sizeof out);
}

// One value written at address, which must lie above kLowestPointer.
template <typename T>
bool write_value(std::uintptr_t address, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return address > kLowestPointer && safe_write(address, &value, sizeof value);
}

// A pointer at address, present only when it reads and lies above
// kLowestPointer; out is 0 otherwise.
inline bool read_pointer(std::uintptr_t address, std::uintptr_t& out) {
    if (read_value(address, out) && out > kLowestPointer)
        return true;
    out = 0;
    return false;
}

// One region query: true when [address, address + length) lies in one
// committed region that is neither no-access nor guarded, address is at least
// kLowestPointer and length is not 0.
bool is_readable(std::uintptr_t address, std::size_t length);

// True when the length bytes at address read and equal expected; length 0 is
// true, a length above kLongestComparison false.
bool bytes_are_at(std::uintptr_t address, const std::uint8_t* expected, std::size_t length);

// bytes_are_at at game + offset of the process's binding.
bool game_bytes_are(GameOffset offset, const std::uint8_t* expected, std::size_t length);

} // namespace ampleform
