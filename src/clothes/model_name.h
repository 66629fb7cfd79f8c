// Finding a garment piece's model name in the game's record that owns the
// piece: the record lies a little before the piece and points to a text of
// the form "name.#...". The search works on a copy of the memory around the
// piece; reading that memory is the caller's.
#pragma once

#include "game/layout.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace ampleform {

// The copy the search works on: from this far before the piece to this far after it.
inline constexpr std::size_t kOwnerWindowBefore = 5120;
inline constexpr std::size_t kOwnerWindowAfter = 256;
inline constexpr std::size_t kOwnerWindowSize = kOwnerWindowBefore + kOwnerWindowAfter;
// It is copied in blocks of this size; a block that can't be read stays zero.
inline constexpr std::size_t kOwnerWindowBlock = 128;
// The longest name text read.
inline constexpr std::size_t kModelTextLimit = 95;

// Reads the text at an address, at most kModelTextLimit characters, stopping
// at a NUL or a byte that can't be read.
using TextReader = std::function<std::string(std::uintptr_t address)>;

// The model name for the piece at piece_address, given the window copied
// from piece_address - kOwnerWindowBefore; empty when no candidate record
// names one. Candidates are tried nearest first.
std::string model_name_in(std::span<const std::byte, kOwnerWindowSize> window,
                          std::uintptr_t piece_address, const TextReader& read_text);

} // namespace ampleform
