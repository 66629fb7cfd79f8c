/*
 * Follows a face from the stage to its written bytes: face_amounts_at gives the slider amounts,
 * close_to_written tells whether they differ enough to write again, and shaped_face applies them
 * to the game's face. The shaping tests share a four-vertex face whose table entry has already
 * been given the game's own data.
 */
#include "face_fixture.h"
#include "faces/face_mark.h"
#include "faces/face_shape.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace ampleform {
namespace {

constexpr FaceAmounts kAtMax = {60, 40, 20};
constexpr FaceId kJasonDetail0{Character::jason, 0};
constexpr FaceId kLuciaDetail3{Character::lucia, 3};

TEST(FaceAmountsTest, GrowWithTheStageFromChubbyOnToMax) {
    // The amounts grow evenly over the ten stages from 3 to 13: stage 4 has a tenth of 60, which
    // is 6, and stage 8 has half, which is 30.
    const struct {
        int stage;
        FaceAmounts amounts;
    } cases[] = {{-1, kNoAmounts}, {0, kNoAmounts},   {3, kNoAmounts},
                 {4, {6, 4, 2}},   {8, {30, 20, 10}}, {13, kAtMax}};
    for (const auto& test : cases) {
        const FaceAmounts amounts = face_amounts_at(test.stage, kAtMax);
        for (int slider = 0; slider < kFaceSliders; ++slider)
            EXPECT_FLOAT_EQ(amounts[slider], test.amounts[slider]) << test.stage;
    }
}

TEST(FaceAmountsTest, AFaceIsWrittenAgainOnceAnAmountMovesByAStep) {
    EXPECT_TRUE(close_to_written({0.049f, 0, 0}, kNoAmounts));
    EXPECT_FALSE(close_to_written({0.05f, 0, 0}, kNoAmounts));
    EXPECT_FALSE(close_to_written({0, 0, 0.05f}, kNoAmounts));
    // Each slider is compared by itself: 0.02 and 0.03 are both under the step of 0.05.
    EXPECT_TRUE(close_to_written({30.02f, 20, 9.97f}, {30, 20, 10}));
    EXPECT_FALSE(close_to_written(kNoAmounts, kAmountsNotKnown));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN is not close even to itself, so such amounts do not pass for already written.
    EXPECT_FALSE(close_to_written({nan, 0, 0}, {nan, 0, 0}));
    EXPECT_FALSE(any_amount(kNoAmounts));
    EXPECT_TRUE(any_amount({0, 0, 1e-30f}));
    EXPECT_TRUE(any_amount({nan, 0, 0}));
}

FaceEntry entry_knowing_small_face() {
    FaceTable table = testing::table_of_small_faces();
    // Has to come before the entry is copied out, since the shaping tests use the entry's
    // game_face and positions.
    table.take_game_face(kLuciaDetail3, testing::small_face());
    return table.entry(kLuciaDetail3);
}

TEST(ShapedFaceTest, NoAmountsGiveTheGamesOwnFaceUnmarked) {
    const FaceEntry entry = entry_knowing_small_face();
    EXPECT_EQ(shaped_face(entry, kLuciaDetail3, kNoAmounts), testing::small_face());
}

// Each coordinate moves by its displacement of each slider times the
// slider's amount, in micrometres at 100 percent.
TEST(ShapedFaceTest, EveryVertexMovesByItsDisplacementsAtTheAmounts) {
    const FaceEntry entry = entry_knowing_small_face();
    // Three different amounts, so that a mixed-up slider shows. Vertex 1 moves in x by 2000 x 0.5
    // = 1000 micrometres, which is 0.001.
    const FaceAmounts amounts = {50, 25, 100};
    const std::vector<std::uint8_t> shaped = shaped_face(entry, kLuciaDetail3, amounts);
    ASSERT_EQ(shaped.size(), entry.game_face.size());
    const std::vector<float> moved = decode_positions(shaped, 4);
    for (std::size_t vertex = 0; vertex < 4; ++vertex) {
        const float expected[3] = {
            entry.positions[3 * vertex] + 1000.0f * (vertex + 1) * 0.5e-6f,
            entry.positions[3 * vertex + 1] - 2000.0f * 0.25e-6f,
            entry.positions[3 * vertex + 2] + 500.0f * vertex * 1e-6f,
        };
        for (int axis = 0; axis < 3; ++axis) {
            // Packed positions are rounded, so each axis may be off by one step of the shaped
            // face's own packing.
            const float step = face_field<float>(shaped, kFaceStepField + 4 * axis);
            EXPECT_NEAR(moved[3 * vertex + axis], expected[axis], step)
                << "vertex " << vertex << " axis " << axis;
        }
    }
    EXPECT_EQ(face_field<std::uint32_t>(shaped, kFaceMarkField), our_mark(kLuciaDetail3));
    EXPECT_EQ(face_field<std::uint32_t>(shaped, kFaceKindField), kPackedFaceKind);
    // The bytes behind the vertices are the game's own and have to come through unchanged.
    EXPECT_TRUE(std::equal(shaped.end() - testing::kTailBytes, shaped.end(),
                           entry.game_face.end() - testing::kTailBytes));
}

TEST(ShapedFaceTest, TheMarkNamesTheFaceItIsWrittenFor) {
    const FaceEntry entry = entry_knowing_small_face();
    // The entry was filled for another face, which shows that the mark follows the id passed in.
    const auto shaped = shaped_face(entry, kJasonDetail0, {1, 0, 0});
    EXPECT_EQ(face_of_our_mark(face_field<std::uint32_t>(shaped, kFaceMarkField)), kJasonDetail0);
}

} // namespace
} // namespace ampleform
