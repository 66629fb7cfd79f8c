// Read-only rows: the host asks for a row's line each time it draws it.
#pragma once

#include "base/host_api.h"
#include "base/shielded.h"

#include <cstdint>

namespace ampleform {

// Writes one line into the host's buffer with printf rules, cut at its capacity.
void write_row_text(char* buffer, unsigned capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The host-facing callback of a text row whose line Text writes.
template <void (*Text)(char* buffer, unsigned capacity)>
void text_row(void*, char* buffer, std::uint32_t capacity) {
    if (buffer == nullptr || capacity == 0)
        return;
    shielded([&] { Text(buffer, capacity); });
}

} // namespace ampleform
