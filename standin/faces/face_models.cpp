/*
 * Builds made-up face models, packed vertices with per-slider displacements, and writes them all
 * into one file image. face_model spreads points over the front of an ellipsoid, packs them with
 * pack and derives the displacements from the same directions, so vertex order agrees between the
 * two. unpacked_positions reverses the packing, and face_data_hash gives the value faces_file
 * stores beside each model. The results depend only on character and detail, so repeated calls
 * give the same bytes.
 */
#include "face_models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace standin {
namespace {

// The largest values that 24 and 16 bits hold, the widths x and y, and z, have in a packed vertex.
constexpr std::uint32_t kXYSteps = 0xFFFFFF;
constexpr std::uint32_t kZSteps = 0xFFFF;
constexpr double kGoldenAngle = 2.399963229728653;

// Vertices at each detail; Lucia's faces have a few more.
constexpr std::uint32_t kDetailVertices[kFaceDetails] = {480, 240, 120, 48};
constexpr std::uint32_t kLuciaExtraVertices = 8;
// Detail 1 keeps bytes of its own after the vertices.
constexpr std::size_t kDetailOneTail = 24;

// The middle of a head and its half widths along x, y and z; y is up and the face looks along
// positive z.
struct Head {
    std::array<double, 3> centre;
    std::array<double, 3> radii;
};

constexpr Head kHeads[kFaceCharacters] = {
    {{0.0, 1.68, 0.04}, {0.074, 0.108, 0.092}},
    {{0.0, 1.59, 0.03}, {0.067, 0.099, 0.086}},
};

// Copying with memcpy lets a field sit at an unaligned offset. Neither put nor get checks bounds,
// so the caller must provide enough bytes.
template <typename T>
void put(std::vector<std::uint8_t>& bytes, std::size_t at, const T& value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

template <typename T>
T get(std::span<const std::uint8_t> bytes, std::size_t at) {
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

template <typename T>
void append(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

std::int16_t micrometres(double value) {
    // The rounded value has to fit 16 bits, up to 32767; the largest factor used below is 9000, on
    // a weight of at most 1.
    return static_cast<std::int16_t>(std::lround(value));
}

// The front half of an ellipsoid, points spread evenly over it: the unit
// direction of each vertex first, its position from the head's size.
std::vector<std::array<double, 3>> unit_directions(std::uint32_t count) {
    std::vector<std::array<double, 3>> directions;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Equal steps in height cover equal areas of a sphere. The half step keeps points off the
        // poles: with 48 vertices the first lies at 1 - 1/48, about 0.979.
        const double up = 1.0 - 2.0 * (i + 0.5) / count;
        const double around = std::sqrt(1.0 - up * up);
        const double angle = i * kGoldenAngle;
        // The absolute value folds the back half onto the front, so z is never negative.
        directions.push_back({around * std::cos(angle), up, std::fabs(around * std::sin(angle))});
    }
    return directions;
}

// The game's packing: each axis in steps from its least coordinate.
std::vector<std::uint8_t> pack(const std::vector<std::array<float, 3>>& positions,
                               std::size_t size) {
    std::vector<std::uint8_t> data(size, 0);
    std::array<float, 3> least{};
    std::array<float, 3> step{};
    const std::uint32_t steps[3] = {kXYSteps, kXYSteps, kZSteps};
    for (int axis = 0; axis < 3; ++axis) {
        // Starting from the first vertex means positions must not be empty.
        float low = positions[0][axis];
        float high = low;
        for (const auto& position : positions) {
            low = std::min(low, position[axis]);
            high = std::max(high, position[axis]);
        }
        least[axis] = low;
        step[axis] = static_cast<float>((double{high} - low) / steps[axis]);
    }
    put(data, kFaceKindField, kPackedFace);
    put(data, kFaceMinimumField, least);
    put(data, kFaceStepField, step);
    for (std::size_t vertex = 0; vertex < positions.size(); ++vertex) {
        std::uint64_t q[3];
        // The step was rounded to float, so the highest coordinate can come out one step too far.
        // Without the limit it would spill into the neighbouring bits.
        for (int axis = 0; axis < 3; ++axis)
            q[axis] = std::min<std::uint64_t>(
                std::llround((positions[vertex][axis] - double{least[axis]}) / step[axis]),
                steps[axis]);
        // From the lowest bit up: the low byte of y, 24 bits of x, the upper 16 bits of y, 16 bits
        // of z. With x 0x123456, y 0xABCDEF and z 0x7890 the word is 0x7890ABCD123456EF.
        const std::uint64_t packed = (q[1] & 0xFF) | q[0] << 8 | (q[1] >> 8) << 32 | q[2] << 48;
        put(data, kFaceVerticesField + 8 * vertex, packed);
    }
    return data;
}

} // namespace

FaceModel face_model(int character, int detail) {
    FaceModel model;
    // Both arguments index tables unchecked, so they must lie below kFaceCharacters and
    // kFaceDetails. Character 1 at detail 3 has 48 + 8 = 56 vertices.
    model.count = kDetailVertices[detail] + (character == 1 ? kLuciaExtraVertices : 0);
    const Head& head = kHeads[character];
    const auto directions = unit_directions(model.count);

    std::vector<std::array<float, 3>> positions;
    for (const auto& direction : directions) {
        std::array<float, 3> position;
        for (int axis = 0; axis < 3; ++axis)
            position[axis] =
                static_cast<float>(head.centre[axis] + head.radii[axis] * direction[axis]);
        positions.push_back(position);
    }
    std::size_t size = kFaceVerticesField + 8 * model.count;
    if (detail == 1)
        size += kDetailOneTail;
    model.data = pack(positions, size);
    // The tail gets nonzero bytes from 0xC0 to 0xCF, which tell it apart from the zeros pack
    // starts with.
    for (std::size_t at = kFaceVerticesField + 8 * model.count; at < size; ++at)
        model.data[at] = static_cast<std::uint8_t>(0xC0 + at % 16);

    // Cheeks go out and forward around the middle of the face, the jaw out
    // and down below it, the chin down and forward at the bottom.
    model.displacements.resize(std::size_t{model.count} * 3 * kFaceSliders);
    // Displacements lie slider after slider, each block holding x, y and z for every vertex; axes
    // not set below stay 0.
    const std::size_t block = std::size_t{model.count} * 3;
    for (std::size_t vertex = 0; vertex < directions.size(); ++vertex) {
        const auto [x, y, z] = directions[vertex];
        const double side = x < 0 ? -1.0 : 1.0;
        // The cheek weight peaks at y = -0.1 and grows with the distance from the middle. At x =
        // -0.8, y = -0.1 it is 0.8, which moves the vertex by -7200 in x and 2400 in z.
        const double cheek = std::exp(-std::pow((y + 0.1) / 0.35, 2)) * std::fabs(x);
        const double jaw = std::max(0.0, -y - 0.2) * std::fabs(x);
        const double chin = std::max(0.0, -y - 0.5) * (1.0 - std::fabs(x)) * z;
        std::int16_t* out = model.displacements.data() + 3 * vertex;
        out[0] = micrometres(side * 9000 * cheek);
        out[2] = micrometres(3000 * cheek);
        out[block + 0] = micrometres(side * 7000 * jaw);
        out[block + 1] = micrometres(-4000 * jaw);
        out[2 * block + 1] = micrometres(-5000 * chin);
        out[2 * block + 2] = micrometres(6000 * chin);
    }
    return model;
}

std::vector<float> unpacked_positions(std::span<const std::uint8_t> data, std::uint32_t count) {
    const auto least = get<std::array<float, 3>>(data, kFaceMinimumField);
    const auto step = get<std::array<float, 3>>(data, kFaceStepField);
    std::vector<float> positions;
    for (std::uint32_t vertex = 0; vertex < count; ++vertex) {
        const auto packed = get<std::uint64_t>(data, kFaceVerticesField + 8 * vertex);
        // The shifts mirror those in pack; y is joined from its two parts.
        const std::uint64_t q[3] = {(packed >> 8) & kXYSteps,
                                    (packed & 0xFF) | ((packed >> 32) & 0xFFFF) << 8, packed >> 48};
        for (int axis = 0; axis < 3; ++axis)
            positions.push_back(
                static_cast<float>(least[axis] + static_cast<double>(q[axis]) * step[axis]));
    }
    return positions;
}

std::uint64_t face_data_hash(std::span<const std::uint8_t> data, std::uint32_t count) {
    std::uint64_t hash = 0x14650FB0739D0383;
    // Covers the first 4 + count words of eight bytes, so data must be at least that long and
    // bytes past them do not affect the hash. The product wraps at 64 bits, which is part of the
    // result.
    for (std::size_t word = 0; word < 4 + std::size_t{count}; ++word)
        hash = (hash ^ get<std::uint64_t>(data, 8 * word)) * 0x100000001B3;
    return hash;
}

std::string faces_file() {
    std::string out(kFacesFileMagic, 8);
    for (int character = 0; character < kFaceCharacters; ++character) {
        for (int detail = 0; detail < kFaceDetails; ++detail) {
            const FaceModel model = face_model(character, detail);
            // Each record holds the data size, vertex count, first packed vertex and hash, then
            // the displacements. Their number follows from the count, so no length is stored.
            append(out, static_cast<std::uint32_t>(model.data.size()));
            append(out, model.count);
            append(out, get<std::uint64_t>(model.data, kFaceVerticesField));
            append(out, face_data_hash(model.data, model.count));
            for (const std::int16_t value : model.displacements)
                append(out, value);
        }
    }
    return out;
}

} // namespace standin
