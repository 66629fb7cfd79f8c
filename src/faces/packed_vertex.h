// The game's packed vertex positions, both ways: a face's positions from its
// face data, and face data from positions, with the minimum and step of each
// axis worked out from the positions themselves.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ampleform {

// One vertex as steps from the minimum on each axis.
struct VertexSteps {
    std::uint32_t x = 0; // up to kPackedXYLimit
    std::uint32_t y = 0; // up to kPackedXYLimit
    std::uint32_t z = 0; // up to kPackedZLimit
    bool operator==(const VertexSteps&) const = default;
};

std::uint64_t pack_vertex(const VertexSteps& steps);
VertexSteps unpack_vertex(std::uint64_t packed);

// count x 3 positions (x, y, z of each vertex in turn); face holds at least
// face_data_size(count) bytes.
std::vector<float> decode_positions(std::span<const std::uint8_t> face, std::uint32_t count);

// Writes the minimum, the step and the packed vertices of positions (count x 3
// of them) into face, which holds at least face_data_size(count) bytes; its
// kind and mark are left as they are. A coordinate comes back from
// decode_positions within one step of its axis.
void encode_positions(std::span<const float> positions, std::uint32_t count,
                      std::span<std::uint8_t> face);

} // namespace ampleform
