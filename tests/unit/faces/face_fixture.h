// A face of a few vertices as the game keeps it, and its record as faces.bin
// has it: what the face table and the shaping tests work on.
#pragma once

#include "faces/face_data.h"
#include "faces/face_table.h"
#include "faces/packed_vertex.h"

#include <cstdint>
#include <vector>

namespace ampleform::testing {

inline constexpr std::size_t kTailBytes = 16;

// Four vertices of a small face, packed, with bytes of the game's own after them.
inline std::vector<std::uint8_t> small_face() {
    const std::vector<float> positions = {0.05f, 1.60f, 0.10f, -0.05f, 1.62f, 0.11f,
                                          0.00f, 1.70f, 0.09f, 0.02f,  1.55f, 0.12f};
    std::vector<std::uint8_t> face(face_data_size(4) + kTailBytes, 0x77);
    set_face_field(std::span(face), kFaceKindField, kPackedFaceKind);
    set_face_field(std::span(face), kFaceMarkField, std::uint32_t{0});
    encode_positions(positions, 4, face);
    return face;
}

// Cheeks move every x, the jaw every y and the chin every z, by vertex.
inline FaceRecord record_of(const std::vector<std::uint8_t>& face) {
    FaceRecord record;
    record.size = static_cast<std::uint32_t>(face.size());
    record.count = 4;
    record.first_vertex = face_field<std::uint64_t>(face, kFaceVerticesField);
    record.hash = face_data_hash(face, 4);
    record.displacements.assign(4 * 9, 0);
    for (std::size_t vertex = 0; vertex < 4; ++vertex) {
        record.displacements[3 * vertex] = static_cast<std::int16_t>(1000 * (vertex + 1));
        record.displacements[12 + 3 * vertex + 1] = static_cast<std::int16_t>(-2000);
        record.displacements[24 + 3 * vertex + 2] = static_cast<std::int16_t>(500 * vertex);
    }
    return record;
}

// A table whose every entry is the small face, its game's face not known yet.
inline FaceTable table_of_small_faces() {
    FaceRecords records;
    for (FaceRecord& record : records)
        record = record_of(small_face());
    FaceTable table;
    table.fill(std::move(records));
    return table;
}

} // namespace ampleform::testing
