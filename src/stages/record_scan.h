// The two scans of the record search over one chunk of memory: records by
// their shape, then the 8-byte values that point at a candidate's header
// (where the record's owner keeps it). Plain byte work at the memory's speed;
// walking the process's memory and guarding the reads is the search's.
#pragma once

#include "stages/fitness_record.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ampleform {

inline constexpr std::size_t kChunkSize = 0x800000;
// Candidate chunks reach this far into their neighbours, so that a record
// lying across a chunk border is seen whole.
inline constexpr std::size_t kChunkLookBehind = 8;
inline constexpr std::size_t kChunkLookAhead = 0x100;
// The bytes a chunk must hold from a candidate's identity word on.
inline constexpr std::size_t kCandidateRoom = 30 * sizeof(std::uint32_t);
inline constexpr std::size_t kCandidatesPerChunk = 256;
inline constexpr std::size_t kOwnerMatchesPerChunk = 64;
// The highest value the owner scan takes for a header's address.
inline constexpr std::uint64_t kHighestOwnedHeader = 0x7FFFFFFF0000;

struct AddressRange {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

// Chunk k of a region's scan range for candidates: from k x 8 MB - 8 (0 for
// the first) to (k + 1) x 8 MB + 0x100, cut at the end; none past the end.
std::optional<AddressRange> candidate_chunk(const AddressRange& scan, std::size_t k);
// Chunk k for owners: plain 8 MB pieces; none past the end.
std::optional<AddressRange> owner_chunk(const AddressRange& scan, std::size_t k);

// A word that starts a record's shape, and the identity it holds as the scan
// read it.
struct RecordShape {
    std::uintptr_t at = 0;
    std::uint32_t identity = 0;
};

// Puts the 4-byte-aligned words in chunk (whose first byte lies at address
// in the game's memory) that start a record's shape into out, each with room
// for 30 words in the chunk, in address order; at most 256 and at most out's
// size. Returns how many.
std::size_t find_record_shapes(std::span<const std::byte> chunk, std::uintptr_t address,
                               const SearchWindow& window, std::span<RecordShape> out);

// A value that points at a candidate's header.
struct OwnerPointer {
    std::uintptr_t at = 0; // where the value lies
    std::uint64_t header = 0;
};

// Puts the 8-byte-aligned values in chunk (whose first byte lies at address
// in the game's memory) that equal one of headers (sorted ascending, each
// above kLowestPointer and at most kHighestOwnedHeader) into out, in address
// order; at most 64 and at most out's size. Returns how many.
std::size_t find_owner_pointers(std::span<const std::byte> chunk, std::uintptr_t address,
                                std::span<const std::uint64_t> headers,
                                std::span<OwnerPointer> out);

} // namespace ampleform
