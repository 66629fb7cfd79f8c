/*
 * Hands an address from one piece of code to another through a process environment variable,
 * written as hex text and read back as a number, with 0 standing for no usable value.
 */
#include "game/code_patcher.h"

#include <charconv>
#include <cstdio>
#include <windows.h>

namespace ampleform {
namespace {

constexpr DWORD kMarkerCapacity = 40;

} // namespace

void publish_marker(const char* name, std::uintptr_t address) {
    char value[kMarkerCapacity];
    std::snprintf(value, sizeof value, "%llx", static_cast<unsigned long long>(address));
    SetEnvironmentVariableA(name, value);
}

std::uintptr_t find_marker(const char* name) {
    char value[kMarkerCapacity];
    // The length read, or the room a longer value would need.
    const DWORD length = GetEnvironmentVariableA(name, value, kMarkerCapacity);
    if (length == 0 || length >= kMarkerCapacity)
        return 0;
    std::uintptr_t address = 0;
    // Stopping early rejects the value: "12zz" parses as 0x12 but yields 0.
    const auto [end, error] = std::from_chars(value, value + length, address, 16);
    return error == std::errc{} && end == value + length ? address : 0;
}

} // namespace ampleform
