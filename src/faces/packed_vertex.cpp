#include "faces/packed_vertex.h"

#include "faces/face_data.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace ampleform {
namespace {

constexpr std::uint32_t kLowByte = 0xFF;
constexpr std::uint32_t kHighYBits = 0xFFFF;
constexpr int kAxes = 3;
constexpr std::array<std::uint32_t, kAxes> kAxisLimits = {kPackedXYLimit, kPackedXYLimit,
                                                          kPackedZLimit};
// Where the search for each axis's least and greatest coordinate starts.
constexpr float kSearchStart = 1e9f;
// The narrowest range an axis is given, so that a flat face still has a step.
constexpr double kNarrowestRange = 1e-6;

// The nearest step to offset / step, within 0..limit; a NaN gives 0.
std::uint32_t nearest_step(double offset, double step, std::uint32_t limit) {
    const double steps = std::floor(offset / step + 0.5);
    if (!(steps > 0))
        return 0;
    return steps >= limit ? limit : static_cast<std::uint32_t>(steps);
}

} // namespace

std::uint64_t pack_vertex(const VertexSteps& steps) {
    return std::uint64_t{steps.y & kLowByte} | std::uint64_t{steps.x} << kPackedXShift |
           std::uint64_t{steps.y >> 8} << kPackedYHighShift |
           std::uint64_t{steps.z} << kPackedZShift;
}

VertexSteps unpack_vertex(std::uint64_t packed) {
    VertexSteps steps;
    steps.x = static_cast<std::uint32_t>(packed >> kPackedXShift) & kPackedXYLimit;
    steps.y = (static_cast<std::uint32_t>(packed >> kPackedYHighShift) & kHighYBits) << 8 |
              static_cast<std::uint32_t>(packed & kLowByte);
    steps.z = static_cast<std::uint32_t>(packed >> kPackedZShift);
    return steps;
}

std::vector<float> decode_positions(std::span<const std::uint8_t> face, std::uint32_t count) {
    const auto minimum = face_field<std::array<float, kAxes>>(face, kFaceMinimumField);
    const auto step = face_field<std::array<float, kAxes>>(face, kFaceStepField);
    std::vector<float> positions(std::size_t{count} * kAxes);
    for (std::uint32_t vertex = 0; vertex < count; ++vertex) {
        const VertexSteps steps = unpack_vertex(
            face_field<std::uint64_t>(face, kFaceVerticesField + kPackedVertexSize * vertex));
        const std::array<std::uint32_t, kAxes> along = {steps.x, steps.y, steps.z};
        for (int axis = 0; axis < kAxes; ++axis)
            positions[std::size_t{vertex} * kAxes + axis] = static_cast<float>(
                double{minimum[axis]} + static_cast<double>(along[axis]) * double{step[axis]});
    }
    return positions;
}

void encode_positions(std::span<const float> positions, std::uint32_t count,
                      std::span<std::uint8_t> face) {
    std::array<float, kAxes> least;
    std::array<float, kAxes> greatest;
    least.fill(kSearchStart);
    greatest.fill(-kSearchStart);
    for (std::size_t at = 0; at < std::size_t{count} * kAxes; ++at) {
        const int axis = static_cast<int>(at % kAxes);
        least[axis] = std::min(least[axis], positions[at]);
        greatest[axis] = std::max(greatest[axis], positions[at]);
    }
    // Steps are counted with the minimum and step as the header keeps them,
    // which is what decoding multiplies them by; the step is never kept
    // smaller than the range needs, so the greatest coordinate is not cut.
    std::array<float, kAxes> step;
    for (int axis = 0; axis < kAxes; ++axis) {
        const double wanted =
            std::max(double{greatest[axis]} - double{least[axis]}, kNarrowestRange) /
            static_cast<double>(kAxisLimits[axis]);
        step[axis] = static_cast<float>(wanted);
        if (step[axis] < wanted)
            step[axis] = std::nextafter(step[axis], std::numeric_limits<float>::infinity());
    }
    set_face_field(face, kFaceMinimumField, least);
    set_face_field(face, kFaceStepField, step);

    for (std::uint32_t vertex = 0; vertex < count; ++vertex) {
        std::array<std::uint32_t, kAxes> along;
        for (int axis = 0; axis < kAxes; ++axis)
            along[axis] = nearest_step(double{positions[std::size_t{vertex} * kAxes + axis]} -
                                           double{least[axis]},
                                       step[axis], kAxisLimits[axis]);
        set_face_field(face, kFaceVerticesField + kPackedVertexSize * vertex,
                       pack_vertex({along[0], along[1], along[2]}));
    }
}

} // namespace ampleform
