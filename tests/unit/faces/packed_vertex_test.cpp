/*
 * Checks the packing of vertex positions into a face's bytes. Encoding finds each axis's least
 * coordinate and step width, writes both to the header, and stores every vertex as three step
 * counts in one 64-bit number; decoding turns them back into floats from the header alone. The
 * tests go from the bit layout of one vertex, through whole faces and their allowed error, to the
 * edges: a flat axis, no vertices, a coordinate that is not a number, and bytes the encoder must
 * leave alone.
 */
#include "faces/face_data.h"
#include "faces/packed_vertex.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace ampleform {
namespace {

// The encoder writes into a buffer the caller has sized, so the room for count vertices has to be
// there before the call.
std::vector<std::uint8_t> face_with_room(std::uint32_t count) {
    return std::vector<std::uint8_t>(face_data_size(count), 0);
}

float header_step(const std::vector<std::uint8_t>& face, int axis) {
    // The header holds one float for each axis, in the order x, y, z: the step of axis 2 lies 8
    // bytes into the field.
    return face_field<float>(face, kFaceStepField + sizeof(float) * axis);
}

TEST(PackedVertexTest, EachAxisHasItsOwnBits) {
    const VertexSteps steps{0xABCDEF, 0x123456, 0x789A};
    // From the lowest bit up: the low byte of y (0x56), the 24 bits of x (0xABCDEF), the high 16
    // bits of y (0x1234), then z (0x789A). The digit groups in the number follow these borders.
    EXPECT_EQ(pack_vertex(steps), 0x789A'1234'ABCDEF'56u);
    EXPECT_EQ(unpack_vertex(0x789A'1234'ABCDEF'56u), steps);
}

TEST(PackedVertexTest, StepsComeBackUnpackedUpToEachAxisLimit) {
    // y is the one axis stored in two pieces, on either side of x, so it gets cases for each piece
    // alone: 0xFF fills only bits 0..7, while 0x100 sets only bit 32.
    const VertexSteps cases[] = {
        {0, 0, 0},
        {kPackedXYLimit, kPackedXYLimit, kPackedZLimit},
        {kPackedXYLimit, 0, 0},
        {0, kPackedXYLimit, 0},
        {0, 0, kPackedZLimit},
        {0, 0xFF, 0},   // only the low byte of y
        {0, 0xFF00, 0}, // only the high part of y
        {1, 0x100, 1},
    };
    for (const VertexSteps& steps : cases)
        EXPECT_EQ(unpack_vertex(pack_vertex(steps)), steps) << steps.x << " " << steps.y;
}

struct RoundTripCase {
    const char* what;
    std::vector<float> positions;
};

// Positions are flat x, y, z triples. The case at the float limits uses a quarter of them, so that
// the range of x, half the greatest float, is still finite.
const RoundTripCase kRoundTrips[] = {
    {"a face in metres", {0.031f, 1.62f, 0.104f, -0.052f, 1.71f, 0.088f, 0.0f, 1.655f, 0.12f}},
    {"one vertex", {0.25f, -0.5f, 2.0f}},
    {"a wide range", {-1000.0f, -1000.0f, -1000.0f, 1000.0f, 1000.0f, 1000.0f, 3.3f, -7.1f, 0.1f}},
    {"a range narrower than a micrometre",
     {0.5f, 0.5f, 0.5f, 0.5000001f, 0.5000002f, 0.5000003f, 0.50000005f, 0.5f, 0.5000001f}},
    {"large coordinates far from 0", {12345.67f, -9876.5f, 4444.0f, 12345.75f, -9876.25f, 4444.5f}},
    {"coordinates at the float limits",
     {std::numeric_limits<float>::lowest() / 4, 0.0f, 1.0f, std::numeric_limits<float>::max() / 4,
      1.0f, 2.0f}},
};

// Every coordinate comes back within one step of its axis.
TEST(PackedVertexTest, PositionsComeBackWithinOneStep) {
    for (const RoundTripCase& test : kRoundTrips) {
        const auto count = static_cast<std::uint32_t>(test.positions.size() / 3);
        auto face = face_with_room(count);
        encode_positions(test.positions, count, face);
        const std::vector<float> back = decode_positions(face, count);
        ASSERT_EQ(back.size(), test.positions.size()) << test.what;
        for (std::size_t at = 0; at < back.size(); ++at) {
            // The allowed error is the step the encoder itself wrote for this axis. The difference
            // is taken in double so that the subtraction adds no float rounding of its own.
            const double step = header_step(face, static_cast<int>(at % 3));
            EXPECT_LE(std::fabs(double{back[at]} - double{test.positions[at]}), step)
                << test.what << ", coordinate " << at;
        }
    }
}

// The least coordinate of an axis is its first step and the greatest one of
// its last two: the step kept as a float may be a little wider than the range
// needs, never narrower.
TEST(PackedVertexTest, TheRangeOfEachAxisSpansItsSteps) {
    // Two vertices, (-1, 2, 0) and (3, -2, 1). The first has the least x and z but the greatest y,
    // so mixing up the axes or the ends of a range would show.
    const std::vector<float> positions = {-1.0f, 2.0f, 0.0f, 3.0f, -2.0f, 1.0f};
    auto face = face_with_room(2);
    encode_positions(positions, 2, face);
    EXPECT_EQ(face_field<float>(face, kFaceMinimumField), -1.0f);
    EXPECT_EQ(face_field<float>(face, kFaceMinimumField + 4), -2.0f);
    EXPECT_EQ(face_field<float>(face, kFaceMinimumField + 8), 0.0f);
    const VertexSteps first = unpack_vertex(face_field<std::uint64_t>(face, kFaceVerticesField));
    const VertexSteps second =
        unpack_vertex(face_field<std::uint64_t>(face, kFaceVerticesField + 8));
    EXPECT_EQ(first.x, 0u);
    EXPECT_GE(first.y, kPackedXYLimit - 1);
    EXPECT_EQ(first.z, 0u);
    EXPECT_GE(second.x, kPackedXYLimit - 1);
    EXPECT_EQ(second.y, 0u);
    EXPECT_GE(second.z, kPackedZLimit - 1);
    // The widths of x, y and z above: 3 - -1, 2 - -2 and 1 - 0. A step below width / limit would
    // put the greatest coordinate past the last step its bits can hold.
    const double ranges[] = {4, 4, 1};
    const double limits[] = {kPackedXYLimit, kPackedXYLimit, kPackedZLimit};
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_GE(double{header_step(face, axis)}, ranges[axis] / limits[axis]) << axis;
}

TEST(PackedVertexTest, AFlatAxisGetsTheNarrowestStepAndEveryVertexItsFirst) {
    const std::vector<float> positions = {0.7f, 0.0f, 0.0f, 0.7f, 1.0f, 0.5f, 0.7f, 2.0f, 1.0f};
    auto face = face_with_room(3);
    encode_positions(positions, 3, face);
    // A range of 0 counts as 1e-6, which keeps the step above 0; a step of 0 would leave nothing
    // to divide by.
    EXPECT_EQ(header_step(face, 0), static_cast<float>(1e-6 / 16777215));
    for (std::uint32_t vertex = 0; vertex < 3; ++vertex)
        EXPECT_EQ(unpack_vertex(face_field<std::uint64_t>(face, kFaceVerticesField + 8 * vertex)).x,
                  0u);
    // Index 6 is x of the third vertex. At step 0 the decoded value is the minimum itself, so it
    // can be compared exactly.
    EXPECT_EQ(decode_positions(face, 3)[6], 0.7f);
}

TEST(PackedVertexTest, KindMarkAndWhatFollowsTheVerticesStayAsTheyAre) {
    // The 16 extra bytes stand for what a face holds after its vertices; the 0xA5 filler makes a
    // stray write there visible.
    std::vector<std::uint8_t> face(face_data_size(2) + 16, 0xA5);
    set_face_field(face, kFaceKindField, kPackedFaceKind);
    set_face_field(face, kFaceMarkField, std::uint32_t{0x41460013});
    const auto before = face;
    encode_positions(std::vector<float>{1, 2, 3, 4, 5, 6}, 2, face);
    EXPECT_EQ(face_field<std::uint32_t>(face, kFaceKindField), kPackedFaceKind);
    EXPECT_EQ(face_field<std::uint32_t>(face, kFaceMarkField), 0x41460013u);
    EXPECT_TRUE(std::equal(face.end() - 16, face.end(), before.end() - 16));
}

TEST(PackedVertexTest, NoVerticesWritesOnlyTheHeader) {
    // There is room for one vertex though none is encoded, so a vertex written by mistake would
    // land in checked bytes.
    std::vector<std::uint8_t> face(face_data_size(1), 0xA5);
    encode_positions({}, 0, face);
    // With no coordinate to lower it, the minimum comes out as 1e9.
    EXPECT_EQ(face_field<float>(face, kFaceMinimumField), 1e9f);
    EXPECT_TRUE(std::all_of(face.begin() + kFaceVerticesField, face.end(),
                            [](std::uint8_t byte) { return byte == 0xA5; }));
    EXPECT_TRUE(decode_positions(face, 0).empty());
}

// A coordinate that is not a number is left out of the range and put at the
// axis's first step; the others come back as ever.
TEST(PackedVertexTest, ANotANumberCoordinateGoesToTheFirstStep) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> positions = {nan, 1.0f, 2.0f, 0.5f, 3.0f, 4.0f, 1.5f, 2.0f, 3.0f};
    auto face = face_with_room(3);
    encode_positions(positions, 3, face);
    const std::vector<float> back = decode_positions(face, 3);
    // x of the first vertex was the one that is not a number; it comes back as 0.5, the least of
    // the other two x values, 0.5 and 1.5.
    EXPECT_EQ(back[0], 0.5f);
    // Starts at 1 because a comparison with positions[0], which is not a number, could not
    // succeed.
    for (std::size_t at = 1; at < back.size(); ++at)
        EXPECT_NEAR(back[at], positions[at], header_step(face, static_cast<int>(at % 3)));
}

} // namespace
} // namespace ampleform
