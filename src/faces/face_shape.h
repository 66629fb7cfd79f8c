// How far a face is shaped, and the face data that shape gives: the game's
// own face with every vertex moved by its displacements, scaled by the
// amounts, packed again and marked as the plug-in's.
#pragma once

#include "faces/face_file.h"
#include "faces/face_table.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ampleform {

// Percent of each face slider's displacements, cheeks, jaw and chin.
using FaceAmounts = std::array<float, kFaceSliders>;
inline constexpr FaceAmounts kNoAmounts = {0, 0, 0};
// What a face written by another copy of the plug-in counts as: shaped by
// amounts not known, so that any amounts write it again.
inline constexpr FaceAmounts kAmountsNotKnown = {-1000, 0, 0};

// The share of the amounts at Max that a stage gives: none up to stage 3,
// all of them at Max.
FaceAmounts face_amounts_at(int stage, const FaceAmounts& at_max);

// Each amount is less than 0.05 from the one written: the face stays.
bool close_to_written(const FaceAmounts& amounts, const FaceAmounts& written);
// A NaN counts as an amount.
bool any_amount(const FaceAmounts& amounts);

// The face data the amounts give the face: the game's own face while every
// amount is 0; else its positions moved, packed again, and our mark.
// The entry knows the game's face.
std::vector<std::uint8_t> shaped_face(const FaceEntry& entry, const FaceId& face,
                                      const FaceAmounts& amounts);

} // namespace ampleform
