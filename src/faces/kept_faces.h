// The kept face block: memory that outlives this copy of the plug-in and
// holds the game's own face data as the plug-in first found it, so that a
// copy loaded later in the same game can give faces back and shape them from
// the right base. Named by AMPLEFORM_FACES and never freed.
#pragma once

#include "faces/face_table.h"

#include <cstddef>
#include <cstdint>

namespace ampleform {

inline constexpr char kKeptFacesVariable[] = "AMPLEFORM_FACES";
inline constexpr std::size_t kKeptFacesSize = 0x201000;

// Starts with the magic of faces.bin; a u64 flag for each entry, non-zero
// while its area holds the game's face; then an area for each entry.
constexpr std::size_t kept_flag_at(const FaceId& face) {
    return kFaceMagicSize + sizeof(std::uint64_t) * static_cast<std::size_t>(entry_of(face));
}
constexpr std::size_t kept_area_at(const FaceId& face) {
    return 0x1000 + std::size_t{kLargestFaceData} * static_cast<std::size_t>(entry_of(face));
}
static_assert(kept_area_at({Character::lucia, kFaceDetails - 1}) + kLargestFaceData ==
              kKeptFacesSize);

// The block AMPLEFORM_FACES names when it begins with the magic, else made
// (the block this copy made earlier, or 0).
std::uintptr_t find_kept_faces(std::uintptr_t made);
// A new block with the magic, published in AMPLEFORM_FACES; 0 without memory.
std::uintptr_t make_kept_faces();
// Fills the table's entries from the block's flagged areas that carry their
// record's hash; the others stay unknown.
void take_kept_faces(std::uintptr_t block, FaceTable& table);
// Copies the face's game face into its area and flags it.
void keep_face(std::uintptr_t block, const FaceTable& table, const FaceId& face);

} // namespace ampleform
