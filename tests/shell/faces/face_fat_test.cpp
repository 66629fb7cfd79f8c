// The face step against the stand-in game's face detail table and its layer
// in front of the routine that sends a buffer again. The process's binding is
// bound once, to one game kept for all these tests; each test has a face fat
// of its own, as a fresh copy of the plug-in has.
#include "characters.h"
#include "face_details.h"
#include "face_models.h"
#include "faces/face_detour.h"
#include "faces/face_fat.h"
#include "faces/face_mark.h"
#include "faces/kept_faces.h"
#include "game.h"
#include "game/binding.h"
#include "game/code_patcher.h"
#include "game/offsets.h"
#include "support/log_lines.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"
#include "testbed/bound_game.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <windows.h>

namespace ampleform {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::has_line;

constexpr FaceAmounts kLuciaAtMax = {60, 40, 20};
constexpr double kStep = 0.25;

using testing::bound_game;

template <typename T>
T field(const Bytes& bytes, std::size_t at) {
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

std::string kept_variable() {
    char value[64] = {};
    GetEnvironmentVariableA(kKeptFacesVariable, value, sizeof value);
    return value;
}

// The plug-in's name of a stand-in character's face.
FaceId face_id(int character, int detail) {
    return {character == standin::kJason ? Character::jason : Character::lucia, detail};
}

class FaceFatTest : public ::testing::Test {
  protected:
    FaceFatTest() : game(bound_game().game), faces(game.faces()) {
        SetEnvironmentVariableA(kKeptFacesVariable, nullptr);
        data.write(kFaceFileName, standin::faces_file());
        inputs.shown_stage[Character::jason] = 0;
        inputs.shown_stage[Character::lucia] = 8; // High 1
        inputs.at_max[Character::jason] = {80, 80, 80};
        inputs.at_max[Character::lucia] = kLuciaAtMax;
    }
    ~FaceFatTest() override {
        remove_face_detour();
        for (const int character : {standin::kJason, standin::kLucia})
            for (int detail = 0; detail < standin::kFaceDetails; ++detail)
                faces.write_face(character, detail, faces.model(character, detail).data);
        faces.clear_calls();
        SetEnvironmentVariableA(kKeptFacesVariable, nullptr);
    }
    static void SetUpTestSuite() { bound_game(); } // before any host hears the binding
    void SetUp() override { ASSERT_TRUE(bound_game().bound); }

    // One step a quarter second after the last.
    void step(bool restore = false) {
        clock += kStep;
        fat.step(clock, restore, inputs);
    }

    // The face as written is the game's own moved by its displacements at
    // the amounts, within a step of the packing and a micrometre's rounding.
    void expect_shaped(int character, int detail, const FaceAmounts& amounts) const {
        const standin::FaceModel& model = faces.model(character, detail);
        const Bytes written = faces.face(character, detail);
        EXPECT_EQ(field<std::uint32_t>(written, standin::kFaceMarkField),
                  our_mark(face_id(character, detail)));
        const std::vector<float> own = standin::unpacked_positions(model.data, model.count);
        const std::vector<float> now = standin::unpacked_positions(written, model.count);
        const std::size_t block = std::size_t{model.count} * 3;
        for (std::size_t at = 0; at < block; ++at) {
            float expected = own[at];
            for (int slider = 0; slider < 3; ++slider)
                expected += static_cast<float>(model.displacements[slider * block + at]) *
                            amounts[slider] * 0.01f * 1e-6f;
            const float step = field<float>(written, standin::kFaceStepField + 4 * (at % 3));
            ASSERT_NEAR(now[at], expected, step + 5e-7f) << "coordinate " << at;
        }
        EXPECT_TRUE(std::equal(written.begin() + standin::kFaceVerticesField + 8 * model.count,
                               written.end(),
                               model.data.begin() + standin::kFaceVerticesField + 8 * model.count))
            << "the game's bytes after the vertices stay";
    }

    std::vector<standin::BufferSend> sends_of(int character, int detail) const {
        std::vector<standin::BufferSend> picked;
        for (const standin::BufferSend& send : faces.sends())
            if (send.buffer == faces.face_address(character, detail))
                picked.push_back(send);
        return picked;
    }

    standin::Game& game;
    standin::FaceDetails& faces;
    testing::RecordingHost host;
    testing::TempFolder data;
    std::string data_folder = data.data_folder();
    FaceInputs inputs{data_folder};
    FaceFat fat;
    double clock = 0;
};

TEST_F(FaceFatTest, ShapesEachFaceByItsStageAndSendsItAgain) {
    step();
    EXPECT_EQ(host.log, (std::vector<std::string>{
                            "face: 8 of Jason's and Lucia's face files loaded",
                            "face: the way to send a buffer again is in",
                            "Lucia's face: cheeks 30%, jaw 20%, chin 10%",
                        }));
    for (int detail = 0; detail < standin::kFaceDetails; ++detail) {
        expect_shaped(standin::kLucia, detail, {30, 20, 10});
        EXPECT_TRUE(faces.is_own_face(standin::kJason, detail)) << "Jason at Low keeps his face";
        const auto sends = sends_of(standin::kLucia, detail);
        ASSERT_EQ(sends.size(), 1u) << detail;
        EXPECT_TRUE(sends[0].well_formed);
        EXPECT_EQ(sends[0].bytes, faces.face(standin::kLucia, detail));
    }
    EXPECT_EQ(faces.sends().size(), 4u);
    EXPECT_TRUE(faces.routine_requests().empty()) << "our request goes straight back";
    const auto* site =
        reinterpret_cast<const std::uint8_t*>(game.image().at(kFaceRoutineSite.offset));
    EXPECT_EQ(Bytes(site, site + 2), (Bytes{0xFF, 0x25}));
    EXPECT_EQ(Bytes(site + 14, site + 16), (Bytes{0x90, 0x90}));
}

// Stage 13 gives the whole amounts, stage 8 half, stage 3 and below none.
TEST_F(FaceFatTest, TheAmountsFollowTheStage) {
    inputs.shown_stage[Character::jason] = 13;
    step();
    expect_shaped(standin::kJason, 0, {80, 80, 80});
    inputs.shown_stage[Character::jason] = 3;
    inputs.shown_stage[Character::lucia] = -1;
    step();
    EXPECT_TRUE(faces.all_faces_are_own());
    EXPECT_TRUE(has_line(host.log, "Jason's face: cheeks 0%, jaw 0%, chin 0%"));
    EXPECT_TRUE(has_line(host.log, "Lucia's face: cheeks 0%, jaw 0%, chin 0%"));
}

// Each face step comes a quarter second after the last; a block is written
// again only when an amount moved by 0.05 or more.
TEST_F(FaceFatTest, StepsComeAQuarterSecondApartAndSmallChangesWriteNothing) {
    inputs.shown_stage[Character::lucia] = 13;
    inputs.at_max[Character::lucia] = {0, 0, 0};
    step();
    EXPECT_TRUE(faces.sends().empty());
    inputs.at_max[Character::lucia] = {0.049f, 0, 0};
    step();
    EXPECT_TRUE(faces.sends().empty());
    inputs.at_max[Character::lucia] = {0.05f, 0, 0};
    fat.step(clock + 0.1, false, inputs);
    EXPECT_TRUE(faces.sends().empty()) << "too soon";
    step();
    EXPECT_EQ(faces.sends().size(), 4u);
    EXPECT_EQ(host.log.back(), "Lucia's face: cheeks 0%, jaw 0%, chin 0%");
    expect_shaped(standin::kLucia, 2, {0.05f, 0, 0});
}

TEST_F(FaceFatTest, EnabledOffOrRestoreGivesTheGamesOwnFacesBack) {
    step();
    inputs.enabled = false;
    step();
    EXPECT_TRUE(faces.all_faces_are_own());
    EXPECT_EQ(host.log.back(), "Lucia's face: cheeks 0%, jaw 0%, chin 0%");
    EXPECT_EQ(faces.sends().size(), 8u);

    inputs.enabled = true;
    step();
    expect_shaped(standin::kLucia, 3, {30, 20, 10});
    faces.clear_calls();
    fat.step(clock, true, inputs); // at once, however soon
    EXPECT_TRUE(faces.all_faces_are_own());
    EXPECT_EQ(faces.sends().size(), 4u);
}

// The game loads a face again elsewhere: the next step finds the old block
// gone, and the one after looks again at once and shapes the new one.
TEST_F(FaceFatTest, AFaceThatMovedIsFoundAgainAtOnce) {
    step();
    faces.reload_face(standin::kLucia, 0);
    step();
    EXPECT_TRUE(faces.is_own_face(standin::kLucia, 0));
    step();
    expect_shaped(standin::kLucia, 0, {30, 20, 10});
    EXPECT_EQ(testing::count_lines(host.log, testing::starting_with("face: 8 of")), 1);
}

TEST_F(FaceFatTest, MarksOfNoCharacterOrDetailThereIsAreNoFaces) {
    Bytes face = faces.face(standin::kLucia, 0);
    const std::uint32_t third_character = 0x41460020;
    std::memcpy(face.data() + standin::kFaceMarkField, &third_character, 4);
    faces.write_face(standin::kLucia, 0, face);
    face = faces.face(standin::kLucia, 1);
    const std::uint32_t fifth_detail = 0x41460014;
    std::memcpy(face.data() + standin::kFaceMarkField, &fifth_detail, 4);
    faces.write_face(standin::kLucia, 1, face);
    step();
    EXPECT_EQ(host.log.front(), "face: 6 of Jason's and Lucia's face files loaded");
    EXPECT_EQ(sends_of(standin::kLucia, 0).size() + sends_of(standin::kLucia, 1).size(), 0u);
    EXPECT_EQ(field<std::uint32_t>(faces.face(standin::kLucia, 0), standin::kFaceMarkField),
              third_character);
}

// A copy loaded later finds the faces marked and their game's own faces in
// the kept face block, and gives them back exactly.
TEST_F(FaceFatTest, ALaterCopyTakesTheGamesFacesFromTheKeptBlock) {
    step();
    const std::uintptr_t kept = find_marker(kKeptFacesVariable);
    ASSERT_NE(kept, 0u);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(kept), "AFFACE02", 8), 0);

    FaceFat later;
    later.step(clock, true, inputs);
    EXPECT_TRUE(faces.all_faces_are_own());
    EXPECT_EQ(find_marker(kKeptFacesVariable), kept) << "the same block goes on";
    EXPECT_FALSE(has_line(host.log, testing::containing("isn't the game's own")));
}

// A copy loaded later without the kept block can't tell the game's faces
// from the ones it finds marked: it leaves them alone, and says so once.
TEST_F(FaceFatTest, AMarkedFaceWithoutItsGamesFaceIsLeftAloneAndSaidOnce) {
    step();
    std::vector<Bytes> shaped;
    for (int detail = 0; detail < standin::kFaceDetails; ++detail)
        shaped.push_back(faces.face(standin::kLucia, detail));
    SetEnvironmentVariableA(kKeptFacesVariable, nullptr);
    host.log.clear();
    FaceFat later;
    later.step(clock, true, inputs);
    for (int detail = 0; detail < standin::kFaceDetails; ++detail)
        EXPECT_EQ(faces.face(standin::kLucia, detail), shaped[detail]) << detail;
    // Her face at detail 2 lies first in the table.
    EXPECT_EQ(host.log,
              (std::vector<std::string>{
                  "face: 8 of Jason's and Lucia's face files loaded",
                  "face: Lucia's face (detail 2) isn't the game's own as known: left alone",
              }));
    EXPECT_TRUE(faces.sends().size() == 4u) << "only the first copy's sends";
}

TEST_F(FaceFatTest, AKeptFaceThatNoLongerCarriesItsHashIsPassedOver) {
    step();
    const Bytes shaped = faces.face(standin::kLucia, 0);
    const std::uintptr_t kept = find_marker(kKeptFacesVariable);
    reinterpret_cast<std::uint8_t*>(
        kept + kept_area_at({Character::lucia, 0}))[standin::kFaceVerticesField] ^= 1;
    host.log.clear();
    FaceFat later;
    later.step(clock, true, inputs);
    EXPECT_EQ(faces.face(standin::kLucia, 0), shaped);
    EXPECT_TRUE(faces.is_own_face(standin::kLucia, 1));
    EXPECT_TRUE(has_line(
        host.log, "face: Lucia's face (detail 0) isn't the game's own as known: left alone"));
}

std::string hex_of(std::uintptr_t address) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(address));
    return hex;
}

TEST_F(FaceFatTest, AKeptBlockWithoutTheMagicIsPassedOverForANewOne) {
    const std::vector<char> not_a_block(0x100, 'X');
    const auto not_kept = reinterpret_cast<std::uintptr_t>(not_a_block.data());
    SetEnvironmentVariableA(kKeptFacesVariable, hex_of(not_kept).c_str());
    step();
    const std::uintptr_t kept = find_marker(kKeptFacesVariable);
    EXPECT_NE(kept, not_kept);
    EXPECT_EQ(kept_variable(), hex_of(kept));
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(kept), "AFFACE02", 8), 0);
    EXPECT_TRUE(std::ranges::all_of(not_a_block, [](char c) { return c == 'X'; }));
}

struct FileCase {
    const char* what;
    std::function<std::string(const std::string& whole)> file; // none: no file at all
    const char* line;
};

const char* const kNotThere = "face: faces.bin isn't there: faces keep their own shape";
const char* const kDamaged = "face: faces.bin is damaged";

// The first record's size, then its count, at the start of the records.
std::string with_first_record(const std::string& whole, std::uint32_t size, std::uint32_t count) {
    std::string file = whole;
    std::memcpy(file.data() + 8, &size, 4);
    std::memcpy(file.data() + 12, &count, 4);
    return file;
}

const FileCase kFileCases[] = {
    {"no file", nullptr, kNotThere},
    {"an empty file", [](const std::string&) { return std::string(); }, kNotThere},
    {"another magic", [](const std::string& w) { return "AFFACE01" + w.substr(8); }, kNotThere},
    {"the magic alone", [](const std::string&) { return std::string("AFFACE02"); }, kDamaged},
    {"cut in the first record", [](const std::string& w) { return w.substr(0, 20); }, kDamaged},
    {"cut in the last record", [](const std::string& w) { return w.substr(0, w.size() - 1); },
     kDamaged},
    {"a size below 40", [](const std::string& w) { return with_first_record(w, 39, 1); }, kDamaged},
    {"a size past 262144", [](const std::string& w) { return with_first_record(w, 262145, 1); },
     kDamaged},
    {"a count past what the size holds",
     [](const std::string& w) { return with_first_record(w, 64, 5); }, kDamaged},
    {"a count pointing far past the file's end",
     [](const std::string& w) { return with_first_record(w, 262144, 32764); }, kDamaged},
};

// However faces.bin fails, the line says so, no face is touched and the
// layer is not hooked; a later step neither reads the file again nor logs.
TEST_F(FaceFatTest, AFaceFileThatFailsLeavesEveryFaceAlone) {
    const std::string whole = standin::faces_file();
    for (const FileCase& test : kFileCases) {
        SCOPED_TRACE(test.what);
        std::filesystem::remove(data.file(kFaceFileName));
        if (test.file)
            data.write(kFaceFileName, test.file(whole));
        host.log.clear();
        FaceFat copy;
        copy.step(1.0, false, inputs);
        EXPECT_EQ(host.log, std::vector<std::string>{test.line});
        EXPECT_EQ(copy.load_state(), FaceLoad::failed);
        data.write(kFaceFileName, whole);
        copy.step(2.0, false, inputs);
        copy.step(3.0, true, inputs);
        EXPECT_EQ(host.log.size(), 1u);
        EXPECT_TRUE(faces.all_faces_are_own());
        EXPECT_TRUE(faces.sends().empty());
        EXPECT_FALSE(face_detour_in_place());
    }
}

// Either byte the layer's detour is known by differs: the line names the
// layer's jump, no face is touched, and the faces stay off.
TEST_F(FaceFatTest, ALayerNotAsExpectedKeepsTheFacesOff) {
    for (const std::uint64_t offset : {kFaceLayerEntrySite.offset, kFaceRoutineSite.offset + 15}) {
        host.log.clear();
        game.change_site_byte(offset);
        FaceFat copy;
        copy.step(1.0, false, inputs);
        game.restore_sites();
        copy.step(2.0, false, inputs);
        EXPECT_EQ(host.log.back(),
                  "face: game+9B1CC0 isn't as expected (the layer's detour, 1.0.2.1)");
        EXPECT_EQ(testing::count_lines(host.log, testing::containing("isn't as expected")), 1);
        EXPECT_EQ(copy.load_state(), FaceLoad::failed);
        EXPECT_TRUE(faces.all_faces_are_own());
        EXPECT_TRUE(faces.sends().empty());
    }
}

// While the detour is in, the game's own sends still pass through to its
// routine; taken out, the routine's bytes are back.
TEST_F(FaceFatTest, TheGamesOwnSendsGoOnThroughTheDetour) {
    step();
    ASSERT_TRUE(face_detour_in_place());
    faces.clear_calls();
    faces.send_face_again(standin::kJason, 1);
    ASSERT_EQ(faces.sends().size(), 1u);
    EXPECT_EQ(faces.routine_requests(), std::vector<std::uintptr_t>{faces.sends()[0].request});

    EXPECT_EQ(remove_face_detour().result, HookResult::done);
    EXPECT_EQ(0, std::memcmp(game.image().at(kFaceRoutineSite.offset),
                             kFaceRoutineSite.required.data(), kFaceRoutineSite.required.size()));
    faces.send_face_again(standin::kJason, 1);
    EXPECT_EQ(faces.routine_requests().size(), 2u);
}

} // namespace
} // namespace ampleform
