// The stand-in game's faces: its face detail table with every character's
// face at every detail among slots to pass over, faces.bin made from the same
// faces, and the layer in front of the routine that sends a buffer again,
// through which the game's own sends reach the routine.
#include "characters.h"
#include "face_details.h"
#include "face_models.h"
#include "game.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <span>
#include <vector>
#include <windows.h>

namespace standin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the game's memory in this process at a plain address. Nothing is checked: the address must
// be mapped for the whole of T, and T must be trivially copyable. memcpy spares the caller any
// alignment.
template <typename T>
T read(std::uintptr_t address) {
    T value;
    std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof value);
    return value;
}

// The same for a block of bytes. The caller must make sure that at plus the size of T stays within
// the span, as no bound is checked.
template <typename T>
T field(std::span<const std::uint8_t> bytes, std::size_t at) {
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// Each test gets a game of its own, so a face changed in one test doesn't reach the next. game
// must stay declared before faces, which is bound to a part of it.
class StandinFaces : public ::testing::Test {
  protected:
    Game game;
    FaceDetails& faces = game.faces();
};

TEST_F(StandinFaces, TheTableHoldsEveryFaceOnceAsTheGamesOwn) {
    const auto table = read<std::uintptr_t>(game.address(kFaceDetailTableOffset));
    const auto count = read<std::uint32_t>(game.address(kFaceDetailCountOffset));
    ASSERT_EQ(count, faces.table_slots());
    std::set<std::uintptr_t> in_table;
    // The table is an array of 8-byte pointers to entries, and an entry holds the pointer to its
    // face's data. Slots may be empty, and a null one must be skipped before its data pointer is
    // read.
    for (std::uint32_t slot = 0; slot < count; ++slot) {
        const auto entry = read<std::uintptr_t>(table + 8 * slot);
        if (entry != 0)
            in_table.insert(read<std::uintptr_t>(entry + kFaceDataPointerField));
    }
    // A set keeps equal values once, so two faces with the same first vertex would bring its size
    // below 8.
    std::set<std::uint64_t> first_vertices;
    for (int character = 0; character < kFaceCharacters; ++character) {
        for (int detail = 0; detail < kFaceDetails; ++detail) {
            const Bytes face = faces.face(character, detail);
            EXPECT_TRUE(in_table.contains(faces.face_address(character, detail)));
            EXPECT_EQ(face, faces.model(character, detail).data);
            EXPECT_EQ(field<std::uint32_t>(face, kFaceKindField), kPackedFace);
            EXPECT_EQ(field<std::uint32_t>(face, kFaceMarkField), 0u);
            first_vertices.insert(field<std::uint64_t>(face, kFaceVerticesField));
        }
    }
    EXPECT_EQ(first_vertices.size(), 8u) << "a face must be told apart by its first vertex";
}

// The vertices unpack to a head of a person's size where a head is.
TEST_F(StandinFaces, EachFaceUnpacksToAHead) {
    for (int character = 0; character < kFaceCharacters; ++character) {
        const FaceModel& model = faces.model(character, 0);
        const std::vector<float> positions = unpacked_positions(model.data, model.count);
        // Three floats belong to each vertex, the second being the height: vertex 2 has floats 6,
        // 7 and 8, with its height in 7. Sideways it must stay within 0.08 of the middle.
        for (std::size_t vertex = 0; vertex < model.count; ++vertex) {
            EXPECT_LT(std::fabs(positions[3 * vertex]), 0.08f);
            EXPECT_GT(positions[3 * vertex + 1], 1.45f);
            EXPECT_LT(positions[3 * vertex + 1], 1.8f);
        }
    }
}

// Each record names the game's face by its size, count, first vertex and
// hash, and holds the face's displacements.
TEST_F(StandinFaces, FacesFileNamesEachFaceOfTheGame) {
    const std::string file = faces_file();
    ASSERT_EQ(file.substr(0, 8), "AFFACE02");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    // Records follow the 8-byte mark with no count and no padding, characters outside and details
    // inside. Each has a 24-byte head: size at 0, count at 4, first vertex at 8 and hash at 16.
    std::size_t at = 8;
    for (int character = 0; character < kFaceCharacters; ++character) {
        for (int detail = 0; detail < kFaceDetails; ++detail) {
            const FaceModel& model = faces.model(character, detail);
            // The span runs to the end of the file, because a record's length is known only from
            // its number of displacements.
            const std::span<const std::uint8_t> record(bytes + at, file.size() - at);
            EXPECT_EQ(field<std::uint32_t>(record, 0), model.data.size());
            EXPECT_EQ(field<std::uint32_t>(record, 4), model.count);
            EXPECT_EQ(field<std::uint64_t>(record, 8),
                      field<std::uint64_t>(model.data, kFaceVerticesField));
            EXPECT_EQ(field<std::uint64_t>(record, 16), face_data_hash(model.data, model.count));
            EXPECT_EQ(0, std::memcmp(bytes + at + 24, model.displacements.data(),
                                     model.displacements.size() * 2));
            // Displacements take two bytes each, so a record with 30 of them is 24 + 60 = 84 bytes
            // long, and a first one would end at 92.
            at += 24 + model.displacements.size() * 2;
        }
    }
    // Nothing may follow the last record. A wrong length in any step above would show here too.
    EXPECT_EQ(at, file.size());
}

// 0xE9 is the x86 near jump, five bytes with its 32-bit distance. The routine's code from the body
// offset on must still be the original bytes.
TEST_F(StandinFaces, TheLayersJumpStandsOverTheRoutinesFirstPushes) {
    const auto* code = game.image().at(kSendAgainOffset);
    EXPECT_EQ(static_cast<std::uint8_t>(code[0]), 0xE9);
    EXPECT_EQ(0, std::memcmp(game.image().at(kSendAgainBodyOffset), kSendAgainBodyStart,
                             sizeof kSendAgainBodyStart));
    DWORD64 base = 0;
    // The address where the routine goes on must belong to a function entry that begins at the
    // routine's start, so that Windows can unwind the stack from there. BeginAddress counts from
    // the image base, hence the comparison with an offset.
    const RUNTIME_FUNCTION* function =
        RtlLookupFunctionEntry(game.address(kSendAgainGoesOnOffset), &base, nullptr);
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->BeginAddress, kSendAgainOffset);
}

// The game's own send: the layer sends the face, then the routine runs.
TEST_F(StandinFaces, TheGamesOwnSendPassesTheLayerToTheRoutine) {
    faces.send_face_again(kLucia, 1);
    const std::vector<BufferSend> sends = faces.sends();
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_TRUE(sends[0].well_formed);
    EXPECT_EQ(sends[0].buffer, faces.face_address(kLucia, 1));
    // The send gives its length in words of 8 bytes: a face of 96 bytes would be sent as 12 words.
    EXPECT_EQ(sends[0].words * 8u, faces.model(kLucia, 1).data.size());
    EXPECT_EQ(sends[0].bytes, faces.model(kLucia, 1).data);
    // The routine must see exactly one request, the very one the layer saw, so the layer neither
    // swallows a send nor repeats it.
    EXPECT_EQ(faces.routine_requests(), std::vector<std::uintptr_t>{sends[0].request});
    faces.clear_calls();
    EXPECT_TRUE(faces.sends().empty());
    EXPECT_TRUE(faces.routine_requests().empty());
}

TEST_F(StandinFaces, AReloadedFaceLiesElsewhereAsTheGamesOwn) {
    const std::uintptr_t before = faces.face_address(kJason, 2);
    Bytes changed = faces.face(kJason, 2);
    // One changed byte makes this copy differ from the model, so the reload can be seen to bring
    // back the game's own data.
    changed[kFaceMarkField] = 0x13;
    faces.write_face(kJason, 2, changed);
    EXPECT_EQ(faces.face(kJason, 2), changed);
    faces.reload_face(kJason, 2);
    EXPECT_NE(faces.face_address(kJason, 2), before);
    EXPECT_EQ(faces.face(kJason, 2), faces.model(kJason, 2).data);
    // Reload puts the face at a new address and leaves the old memory readable with its changed
    // byte, so an address kept from before still reads but no longer shows the current face.
    EXPECT_EQ(read<std::uint8_t>(before + kFaceMarkField), 0x13);
}

} // namespace
} // namespace standin
