/*
 * Checks how a face table recognises the game's own faces, and how marks name a face. Bytes
 * offered for a face id are taken only when they agree with that record's size and hash; the entry
 * then keeps the bytes and the positions decoded from them. A separate lookup leads from a first
 * vertex number to a face id, and the mark functions turn an id into a tagged number and back.
 */
#include "face_fixture.h"
#include "faces/face_mark.h"
#include "faces/face_table.h"

#include <gtest/gtest.h>

namespace ampleform {
namespace {

using testing::small_face;

constexpr FaceId kLuciaDetail2{Character::lucia, 2};

TEST(FaceTableTest, TakesTheGamesFaceByItsHashAndDecodesIt) {
    FaceTable table = testing::table_of_small_faces();
    const std::vector<std::uint8_t> face = small_face();
    EXPECT_FALSE(table.entry(kLuciaDetail2).knows_game_face());
    ASSERT_TRUE(table.take_game_face(kLuciaDetail2, face));
    const FaceEntry& entry = table.entry(kLuciaDetail2);
    EXPECT_EQ(entry.game_face, face);
    EXPECT_EQ(entry.positions, decode_positions(face, 4));
    EXPECT_FALSE(table.entry({Character::lucia, 1}).knows_game_face());
}

// The hash covers the header and the vertices; the game's bytes after them
// are kept as they come.
TEST(FaceTableTest, BytesThatDifferFromTheHashAreNotTheGamesFace) {
    FaceTable table = testing::table_of_small_faces();
    std::vector<std::uint8_t> face = small_face();
    face[kFaceVerticesField + 8 * 3] ^= 1; // the last vertex
    EXPECT_FALSE(table.take_game_face(kLuciaDetail2, face));
    face = small_face();
    // The mark lies in the hashed header, so a face that carries our mark is refused even though
    // its vertices are the game's.
    set_face_field(std::span(face), kFaceMarkField, our_mark(kLuciaDetail2));
    EXPECT_FALSE(table.take_game_face(kLuciaDetail2, face));
    // Neither refusal left anything behind in the entry.
    EXPECT_FALSE(table.entry(kLuciaDetail2).knows_game_face());

    face = small_face();
    face.back() ^= 0xFF;
    EXPECT_TRUE(table.take_game_face(kLuciaDetail2, face));
    EXPECT_EQ(table.entry(kLuciaDetail2).game_face, face);
}

TEST(FaceTableTest, BytesShorterThanTheRecordsSizeAreNotTheGamesFace) {
    FaceTable table = testing::table_of_small_faces();
    std::vector<std::uint8_t> face = small_face();
    // The byte dropped is one the hash doesn't cover, as the flipped last byte in the test above
    // shows, so it is the size that refuses this face.
    face.pop_back();
    EXPECT_FALSE(table.take_game_face(kLuciaDetail2, face));
}

TEST(FaceTableTest, AFirstVertexNamesJasonsDetailsBeforeLucias) {
    FaceRecords records;
    // The numbers repeat every three entries: 0x100 is in entries 0 and 3, so the lookup has a tie
    // to settle, and the earliest entry wins.
    for (int entry = 0; entry < kFaceEntries; ++entry)
        records[entry].first_vertex = 0x100 + entry % 3;
    FaceTable table;
    table.fill(std::move(records));
    EXPECT_EQ(table.face_of_first_vertex(0x100), (FaceId{Character::jason, 0}));
    EXPECT_EQ(table.face_of_first_vertex(0x102), (FaceId{Character::jason, 2}));
    EXPECT_EQ(table.face_of_first_vertex(0x103), std::nullopt);
}

struct MarkCase {
    std::uint32_t mark;
    std::optional<FaceId> face;
};

const MarkCase kMarks[] = {
    {0x41460000, FaceId{Character::jason, 0}},
    {0x41460013, FaceId{Character::lucia, 3}},
    {0x41460012, FaceId{Character::lucia, 2}},
    {0x41460020, std::nullopt}, // a third character
    {0x41460004, std::nullopt}, // a fifth detail
    {0x41460100, std::nullopt}, // bits 8..15 set
    {0x41470000, std::nullopt},
    {0x00000000, std::nullopt},
    {0x00000013, std::nullopt},
};

TEST(FaceMarkTest, OnlyOurTagWithACharacterAndDetailThereAreIsOurs) {
    for (const MarkCase& test : kMarks)
        EXPECT_EQ(face_of_our_mark(test.mark), test.face) << std::hex << test.mark;
    EXPECT_EQ(our_mark({Character::lucia, 2}), 0x41460012u);
    EXPECT_EQ(face_of_our_mark(our_mark({Character::jason, 3})), (FaceId{Character::jason, 3}));
}

} // namespace
} // namespace ampleform
