// Finding game routines that have no fixed offset by their code: a search of
// the game's image for a signature that occurs exactly once, and the check
// that an address starts with one.
#pragma once

#include "game/pattern.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace ampleform {

// The one place in the bound game image's executable memory where the
// pattern's first 96 tokens match; none when there is no such place or more
// than one. Reads the code in place: run it once per signature and keep the
// result.
std::optional<std::uintptr_t> find_unique(std::string_view pattern);

// The same search over the image at base, up to base + kImageEnd; none for a
// base of 0 or one so high that the end would wrap around.
std::optional<std::uintptr_t> find_unique_in_image(std::uintptr_t base, std::string_view pattern);

// True when the bytes at address match the pattern's first 64 tokens; the
// read is guarded.
bool matches_at(std::uintptr_t address, std::string_view pattern);

// The address a 32-bit displacement at displacement_address names, as relative
// calls, jumps and address loads count it; none when it can't be read.
std::optional<std::uintptr_t> relative_target(std::uintptr_t displacement_address);

} // namespace ampleform
