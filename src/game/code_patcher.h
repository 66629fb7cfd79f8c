// The one way the plug-in writes into game code, the byte forms of the jumps
// it writes, the plain stubs that run a patched routine's first bytes, and the
// environment-variable markers by which a later copy of the plug-in in the
// same process finds the blocks an earlier one made.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ampleform {

// What became of one write into game code.
enum class PatchResult {
    written,
    // A thread stood inside [site, site + length).
    thread_inside,
    // The process's threads could not all be listed and held.
    threads_not_held,
    // The site's protection could not be changed.
    not_writable,
    // The site no longer held the bytes the caller expected there.
    site_changed,
};

// Writes length bytes at site while every other thread of the process is
// suspended; anything but written leaves the site untouched. With expected,
// the site must still hold those length bytes at the moment of the write.
// Never retries: callers make their fixed number of attempts.
PatchResult patch_code(std::uintptr_t site, const std::uint8_t* bytes, std::size_t length,
                       const std::uint8_t* expected = nullptr);
// Up to attempts writes with patch_code back to back, stopping at the first
// that is written, or as soon as the site no longer holds expected (another
// attempt won't change that); the last attempt's result.
PatchResult patch_code_attempts(int attempts, std::uintptr_t site, const std::uint8_t* bytes,
                                std::size_t length, const std::uint8_t* expected);

inline constexpr std::size_t kAbsoluteJumpSize = 14;
inline constexpr std::size_t kRegisterJumpSize = 12;

// FF 25 00 00 00 00 and the target: an indirect jump through the 8 bytes after it.
constexpr std::array<std::uint8_t, kAbsoluteJumpSize> absolute_jump(std::uintptr_t target) {
    std::array<std::uint8_t, kAbsoluteJumpSize> jump{0xFF, 0x25};
    for (std::size_t i = 0; i < 8; ++i)
        jump[6 + i] = static_cast<std::uint8_t>(target >> (8 * i));
    return jump;
}

// 48 B8, the target, FF E0: load the target into rax and jump to it.
constexpr std::array<std::uint8_t, kRegisterJumpSize> register_jump(std::uintptr_t target) {
    std::array<std::uint8_t, kRegisterJumpSize> jump{0x48, 0xB8};
    for (std::size_t i = 0; i < 8; ++i)
        jump[2 + i] = static_cast<std::uint8_t>(target >> (8 * i));
    jump[10] = 0xFF;
    jump[11] = 0xE0;
    return jump;
}

inline constexpr std::size_t kPlainStubSize = 64;

// A 64-byte block of executable memory holding the length bytes and an
// absolute jump to site + length, so that calling it runs the unpatched
// routine. 0 when the bytes don't fit (more than 50) or no memory was had.
// The block is never freed.
std::uintptr_t make_plain_stub(std::uintptr_t site, const std::uint8_t* bytes, std::size_t length);

// Sets the process environment variable name to address in "%llx" form.
void publish_marker(const char* name, std::uintptr_t address);
// The address in variable name; 0 when it is missing or isn't a hexadecimal
// number of at most 39 characters. The block it names is not checked here.
std::uintptr_t find_marker(const char* name);

} // namespace ampleform
