// Jason's and Lucia's faces in the stand-in game, as the stages shape them:
// grown with the body, given back when Enabled goes off or the plug-in stops,
// taken over by a copy loaded later, and left as the game has them when
// faces.bin fails, with the body shaped all the same.
#include "characters.h"
#include "face_details.h"
#include "face_models.h"
#include "plugin_game_fixture.h"
#include "support/log_lines.h"

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace ampleform::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kKeptFaces = "AMPLEFORM_FACES";

class FacesTest : public GameTest {
  protected:
    // Her body at Max with face amounts; High 1 gives half of them.
    void SetUp() override {
        GameTest::SetUp();
        SetEnvironmentVariableA(kKeptFaces, nullptr);
        data.write("presets/lucia_14.ini", "lucia.body.belly_fat=80\r\nlucia.face.cheeks=60\r\n"
                                           "lucia.face.jaw=40\r\nlucia.face.chin=20\r\n");
        data.write("faces.bin", standin::faces_file());
    }
    void TearDown() override {
        GameTest::TearDown();
        SetEnvironmentVariableA(kKeptFaces, nullptr);
    }

    Bytes face(int character, int detail) const { return faces.face(character, detail); }
    std::uint32_t mark_of(int character, int detail) const {
        std::uint32_t mark;
        std::memcpy(&mark, face(character, detail).data() + standin::kFaceMarkField, sizeof mark);
        return mark;
    }
    std::vector<Bytes> lucias_faces() const {
        std::vector<Bytes> all;
        for (int detail = 0; detail < standin::kFaceDetails; ++detail)
            all.push_back(face(standin::kLucia, detail));
        return all;
    }
    bool detour_is_out() const {
        return std::memcmp(game.image().at(standin::kSendAgainBodyOffset),
                           standin::kSendAgainBodyStart, sizeof standin::kSendAgainBodyStart) == 0;
    }

    standin::FaceDetails& faces = game.faces();
};

TEST_F(FacesTest, HerFaceGrowsWithHerStage) {
    start_with_lucia_at_high(6); // High 1
    frames(2);
    EXPECT_TRUE(logged("face: 8 of Jason's and Lucia's face files loaded"));
    EXPECT_TRUE(logged("face: the way to send a buffer again is in"));
    EXPECT_TRUE(logged("Lucia's face: cheeks 30%, jaw 20%, chin 10%"));
    for (int detail = 0; detail < standin::kFaceDetails; ++detail) {
        EXPECT_EQ(mark_of(standin::kLucia, detail), 0x41460010u + detail);
        EXPECT_TRUE(faces.is_own_face(standin::kJason, detail)) << "Jason's level is not known";
    }
    EXPECT_EQ(faces.sends().size(), 4u);
    EXPECT_NEAR(body(kBellyFat), 0.8f, 1e-5);

    host.press(kTools, "Gain One Stage");
    frames(2);
    EXPECT_TRUE(logged("Lucia's face: cheeks 36%, jaw 24%, chin 12%"));
    EXPECT_EQ(faces.sends().size(), 8u);
}

TEST_F(FacesTest, EnabledOffGivesTheGamesFacesBackAndOnShapesThemAgain) {
    start_with_lucia_at_high(6);
    frames(2);
    const std::vector<Bytes> shaped = lucias_faces();
    host.flip(kMain, "Enabled", false);
    frames(1);
    EXPECT_TRUE(faces.all_faces_are_own());
    EXPECT_TRUE(logged("Lucia's face: cheeks 0%, jaw 0%, chin 0%"));
    host.flip(kMain, "Enabled", true);
    frames(1);
    EXPECT_EQ(lucias_faces(), shaped);
}

TEST_F(FacesTest, ShutdownGivesTheFacesBackAndTakesTheDetourOut) {
    start_with_lucia_at_high(6);
    frames(2);
    ASSERT_FALSE(detour_is_out());
    host.shutdown(); // on the tick's thread
    EXPECT_TRUE(faces.all_faces_are_own());
    EXPECT_TRUE(detour_is_out());
    EXPECT_EQ(count_logged("Lucia's face: cheeks 0%, jaw 0%, chin 0%"), 1);
}

// Unloaded from a thread that is not the tick's, the faces stay as they are
// and the game is not called; the copy loaded next finds them marked, takes
// the game's own faces from the kept block and shapes them from that base.
TEST_F(FacesTest, ACopyLoadedAgainTakesTheShapedFacesOver) {
    start_with_lucia_at_high(6);
    frames(2);
    const std::vector<Bytes> shaped = lucias_faces();
    faces.clear_calls();
    std::thread([this] { host.unload(); }).join();
    EXPECT_EQ(lucias_faces(), shaped);
    EXPECT_TRUE(faces.sends().empty());
    EXPECT_TRUE(detour_is_out());

    start();
    frames(2);
    EXPECT_EQ(lucias_faces(), shaped);
    EXPECT_FALSE(logged(containing("isn't the game's own")));
    host.shutdown();
    EXPECT_TRUE(faces.all_faces_are_own());
}

// Without the kept face block a copy loaded later can't tell the game's own
// faces: the ones marked stay as they are, and that is said once.
TEST_F(FacesTest, ACopyWithoutTheKeptBlockLeavesTheMarkedFacesAlone) {
    start_with_lucia_at_high(6);
    frames(2);
    const std::vector<Bytes> shaped = lucias_faces();
    std::thread([this] { host.unload(); }).join();
    SetEnvironmentVariableA(kKeptFaces, nullptr);

    start();
    frames(3);
    host.flip(kMain, "Enabled", false);
    frames(2);
    EXPECT_EQ(lucias_faces(), shaped);
    EXPECT_EQ(count_logged(containing("isn't the game's own as known")), 1);
    EXPECT_TRUE(logged("face: Lucia's face (detail 2) isn't the game's own as known: left alone"));
    EXPECT_NEAR(body(kBellyFat), 0.3f, 1e-5) << "the body goes back all the same";
}

struct FaceFileCase {
    const char* what;
    std::function<void(TempFolder&)> prepare;
    const char* line;
};

const FaceFileCase kFaceFiles[] = {
    {"no faces.bin", [](TempFolder& data) { std::filesystem::remove(data.file("faces.bin")); },
     "face: faces.bin isn't there: faces keep their own shape"},
    {"the magic alone", [](TempFolder& data) { data.write("faces.bin", "AFFACE02"); },
     "face: faces.bin is damaged"},
    {"cut short",
     [](TempFolder& data) {
         const std::string whole = standin::faces_file();
         data.write("faces.bin", whole.substr(0, whole.size() / 2));
     },
     "face: faces.bin is damaged"},
    {"a size that points outside it",
     [](TempFolder& data) {
         std::string file = standin::faces_file();
         const std::uint32_t size = 0x40000, count = 0x7FFC;
         std::memcpy(file.data() + 8, &size, 4);
         std::memcpy(file.data() + 12, &count, 4);
         data.write("faces.bin", file);
     },
     "face: faces.bin is damaged"},
};

// A faces.bin that fails: its line once, no face touched, the layer left
// alone, and her body shaped as ever.
TEST_F(FacesTest, AFaceFileThatFailsTouchesNoFaceAndNothingElse) {
    for (const FaceFileCase& test : kFaceFiles) {
        SCOPED_TRACE(test.what);
        test.prepare(data);
        const std::size_t mark = log_mark();
        start_with_lucia_at_high(6);
        frames(3);
        EXPECT_EQ(logged_since(mark, starting_with("face:")), std::vector<std::string>{test.line});
        EXPECT_TRUE(faces.all_faces_are_own());
        EXPECT_TRUE(faces.sends().empty());
        EXPECT_TRUE(detour_is_out());
        EXPECT_NEAR(body(kBellyFat), 0.8f, 1e-5);
        EXPECT_EQ(logged_since(mark, "Lucia: stage High 1 (vanilla 2, extra 6)").size(), 1u);
        stop();
        game.remove_ped(lucia);
        data.write("faces.bin", standin::faces_file());
    }
}

// The stand-in's make_faces writes the faces.bin the plug-in reads.
TEST_F(FacesTest, TheToolMakesTheFileForTheStandinsFaces) {
    std::filesystem::remove(data.file("faces.bin"));
    std::wstring command = L"\"" + standin::beside_executable(L"make_faces.exe") + L"\" \"" +
                           std::filesystem::path(data.file("faces.bin")).wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exit_code = 1;
    GetExitCodeProcess(process.hProcess, &exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(exit_code, 0u);
    EXPECT_EQ(data.read("faces.bin"), standin::faces_file());

    start_with_lucia_at_high(6);
    frames(2);
    EXPECT_TRUE(logged("Lucia's face: cheeks 30%, jaw 20%, chin 10%"));
}

} // namespace
} // namespace ampleform::testing
