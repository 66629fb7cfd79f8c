// The faces of the stand-in game's two characters at its four face details:
// the face data the game keeps for each (packed vertex positions), how far
// each vertex moves at 100 percent of each face slider, and faces.bin made
// from both, as the plug-in reads it. Plain logic: the game lays the faces
// out in its memory, the make_faces tool writes the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace standin {

inline constexpr int kFaceCharacters = 2; // 0 Jason, 1 Lucia
inline constexpr int kFaceDetails = 4;    // 0 the finest
inline constexpr int kFaceSliders = 3;    // cheeks, jaw, chin

// The face data's header and packed vertices.
inline constexpr std::size_t kFaceKindField = 0;
inline constexpr std::uint32_t kPackedFace = 1;
inline constexpr std::size_t kFaceMinimumField = 4;
inline constexpr std::size_t kFaceStepField = 16;
inline constexpr std::size_t kFaceMarkField = 28;
inline constexpr std::size_t kFaceVerticesField = 32;
inline constexpr char kFacesFileMagic[] = "AFFACE02"; // 8 bytes, no terminator in the file

struct FaceModel {
    // The game's own face data: header, packed vertices and, at some details,
    // bytes of the game's after them.
    std::vector<std::uint8_t> data;
    std::uint32_t count = 0;
    // count x 3 for each slider in turn: micrometres at 100 percent.
    std::vector<std::int16_t> displacements;
};

FaceModel face_model(int character, int detail);

// x, y, z of each packed vertex, as the game reads them.
std::vector<float> unpacked_positions(std::span<const std::uint8_t> data, std::uint32_t count);

// The hash faces.bin names a face data by: over its header and packed
// vertices as 64-bit words.
std::uint64_t face_data_hash(std::span<const std::uint8_t> data, std::uint32_t count);

// faces.bin for the stand-in's faces: the magic, then a record for each
// character's details in turn, Jason's first.
std::string faces_file();

} // namespace standin
