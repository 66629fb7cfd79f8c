// The game's face data: one face's vertex positions in a packed block, the
// hash that tells one face's data from another's, and the way each vertex is
// packed. The game reads the blocks; the plug-in reads and writes them whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace ampleform {

inline constexpr std::size_t kFaceKindField = 0; // u32
// The kind of face data whose vertices are packed as below.
inline constexpr std::uint32_t kPackedFaceKind = 1;
inline constexpr std::size_t kFaceMinimumField = 4;   // 3 x f32: x, y, z
inline constexpr std::size_t kFaceStepField = 16;     // 3 x f32: x, y, z
inline constexpr std::size_t kFaceMarkField = 28;     // u32: 0 in the game's own face
inline constexpr std::size_t kFaceVerticesField = 32; // u64 packed vertices, one for each
inline constexpr std::size_t kPackedVertexSize = 8;

// A packed vertex: x in bits 8..31; y in bits 0..7 (its low byte) and 32..47
// (the rest); z in bits 48..63. Each is a number of steps from the minimum.
inline constexpr int kPackedXShift = 8;
inline constexpr int kPackedYHighShift = 32;
inline constexpr int kPackedZShift = 48;
inline constexpr std::uint32_t kPackedXYLimit = 0xFFFFFF;
inline constexpr std::uint32_t kPackedZLimit = 0xFFFF;

// The bytes of face data with count vertices, header included.
constexpr std::size_t face_data_size(std::uint32_t count) {
    return kFaceVerticesField + kPackedVertexSize * count;
}

// Over the header and the count packed vertices, as 64-bit words: the hash
// faces.bin names the game's own face by. face must hold face_data_size(count)
// bytes.
constexpr std::uint64_t kFaceHashStart = 0x14650FB0739D0383;
constexpr std::uint64_t kFaceHashFactor = 0x100000001B3;
inline std::uint64_t face_data_hash(std::span<const std::uint8_t> face, std::uint32_t count) {
    std::uint64_t hash = kFaceHashStart;
    for (std::size_t at = 0; at < face_data_size(count); at += sizeof(std::uint64_t)) {
        std::uint64_t word;
        std::memcpy(&word, face.data() + at, sizeof word);
        hash = (hash ^ word) * kFaceHashFactor;
    }
    return hash;
}

template <typename T>
T face_field(std::span<const std::uint8_t> face, std::size_t offset) {
    T value;
    std::memcpy(&value, face.data() + offset, sizeof value);
    return value;
}

template <typename T>
void set_face_field(std::span<std::uint8_t> face, std::size_t offset, const T& value) {
    std::memcpy(face.data() + offset, &value, sizeof value);
}

} // namespace ampleform
