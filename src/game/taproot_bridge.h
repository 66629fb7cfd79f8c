// The native-call bridge Taproot.dll, imported by name.
#pragma once

#include <cstdint>

extern "C" {
void* getGameBase();
void nativeInit(std::uint64_t hash);
void nativePush64(std::uint64_t value);
std::uint64_t* nativeCall();
}
