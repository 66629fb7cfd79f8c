// How often each byte value occurs in x86-64 code: the signature search
// anchors a pattern on its rarest bytes, where the fewest places stop it.
#pragma once

#include <array>
#include <cstdint>

namespace ampleform {

// Occurrences of each byte value per million bytes of code.
extern const std::array<std::uint32_t, 256> kCodeByteFrequency;

} // namespace ampleform
