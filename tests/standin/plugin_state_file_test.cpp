// state.ini as the plug-in reads it at start and writes it on its schedule.
#include "plugin_fixture.h"

#include <filesystem>

namespace ampleform::testing {
namespace {

// The whole state.ini as the plug-in writes it, for comparison byte for byte: fixed key order,
// CRLF line ends and both muscle values at 0. The hint must be given in upper case, as it is
// written.
std::string state_text(int jason_vanilla, int jason_extra, int lucia_vanilla, int lucia_extra,
                       const char* hint = "0") {
    return std::string("# Ampleform state. vanilla: the game's fat level (0 Low .. 3 Max). "
                       "extra: stages added on top.\r\n") +
           "find.hint=" + hint + "\r\n" + "jason.vanilla=" + std::to_string(jason_vanilla) +
           "\r\n" + "jason.extra=" + std::to_string(jason_extra) + "\r\n" + "jason.muscle=0\r\n" +
           "lucia.vanilla=" + std::to_string(lucia_vanilla) + "\r\n" +
           "lucia.extra=" + std::to_string(lucia_extra) + "\r\n" + "lucia.muscle=0\r\n";
}

using StateFileTest = PluginTest;

// The stage is vanilla plus extra and stays within 0 to 14. Lucia's vanilla 7 becomes 3 and her
// extra -9 becomes -3, so 3 - 3 = 0 is Low. Jason's extra 20 becomes 13, so 1 + 13 = 14 is Max.
TEST_F(StateFileTest, OutOfRangeValuesAreClampedAndWrittenBackExactly) {
    data.write("state.ini", "find.hint=7ff6a1b2c3d0\n"
                            "jason.vanilla=1\njason.extra=20\n"
                            "lucia.vanilla=7\nlucia.extra=-9\nlucia.muscle=-1\n");
    start();
    EXPECT_EQ(text(kMain, "Levels"), "vanilla Max, extra -3");
    EXPECT_EQ(text(kMain, "Fat"), "Low");
    EXPECT_EQ(text(kMain, "Other Character"), "Jason: Max");

    host.run_frames(4, kFrame);
    EXPECT_EQ(data.read("state.ini").find("lucia.extra=-2"), std::string::npos)
        << "reading never marks the state for writing";

    host.press(kTools, "Gain One Stage");
    host.run_frames(1, kFrame);
    // The gain takes Lucia's extra from -3 to -2. That write also carries Jason's clamped 13, the
    // muscle value raised from -1 to 0 and the hint in upper case.
    EXPECT_EQ(data.read("state.ini"), state_text(1, 13, 3, -2, "7FF6A1B2C3D0"));
}

TEST_F(StateFileTest, FirstChangeIsWrittenNextFrameThenAtMostEveryTwoSeconds) {
    data.write("state.ini", "jason.vanilla=0\nlucia.vanilla=1\n");
    start();
    host.run_frames(1, kFrame); // clock 0.25

    host.press(kTools, "Gain One Stage");
    host.run_frames(1, kFrame); // 0.5: written, next write at 2.5
    EXPECT_EQ(data.read("state.ini"), state_text(0, 0, 1, 1));

    host.press(kTools, "Gain One Stage");
    host.run_frames(1, kFrame);
    host.press(kTools, "Gain One Stage");
    host.run_frames(6, kFrame); // 2.25
    EXPECT_EQ(data.read("state.ini"), state_text(0, 0, 1, 1));
    host.run_frames(1, kFrame); // 2.5
    // Both later gains go out in one write, so extra steps from 1 to 3 in the file and 2 is never
    // seen there.
    EXPECT_EQ(data.read("state.ini"), state_text(0, 0, 1, 3));
}

// The file gives Jason no level, and an unknown level is written as -1. A frame time that is not a
// number still runs the frame, so the write happens, but the clock stays at 0.
TEST_F(StateFileTest, FrameWithNoPlayedCharacterStillWritesAndOddFrameTimesTakeNoTime) {
    data.write("state.ini", "lucia.vanilla=2\n");
    start();
    host.press(kTools, "Gain One Stage");
    host.run_frames(1, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(data.read("state.ini"), state_text(-1, 0, 2, 1)) << "due at once, at clock 0";

    host.press(kTools, "Gain One Stage");
    host.run_frames(10, std::numeric_limits<double>::quiet_NaN());
    host.run_frames(10, -1.0);
    host.run_frames(10, std::numeric_limits<double>::infinity());
    EXPECT_EQ(data.read("state.ini"), state_text(-1, 0, 2, 1)) << "the clock did not move";
    // Eight frames of 0.25 bring the clock from 0 to 2.0, when the next write is due.
    host.run_frames(8, kFrame);
    EXPECT_EQ(data.read("state.ini"), state_text(-1, 0, 2, 2)) << "two seconds later";
}

TEST_F(StateFileTest, FileThatCannotBeWrittenIsTriedAgainSilently) {
    data.write("state.ini", "lucia.vanilla=2\n");
    start();
    // A directory of the same name makes opening the file for writing fail. It is put there only
    // after start, which has to read the real file.
    std::filesystem::remove(data.path() / "state.ini");
    std::filesystem::create_directory(data.path() / "state.ini");
    host.run_frames(1, kFrame);
    const auto log_before = host.log_texts();

    host.press(kTools, "Gain One Stage");
    host.run_frames(1, kFrame);
    EXPECT_TRUE(std::filesystem::is_directory(data.path() / "state.ini"));
    // remove would throw on a directory with something in it, so this also shows that the failed
    // attempt left nothing inside. From here only the schedule holds the write back.
    std::filesystem::remove(data.path() / "state.ini");
    host.run_frames(7, kFrame); // 1.75 seconds after the failed attempt
    EXPECT_FALSE(std::filesystem::exists(data.path() / "state.ini"));
    // The attempt at 0.5 failed, so the next comes at 2.5. A failure uses up the two seconds like
    // a success, but the change stays pending.
    host.run_frames(1, kFrame);
    EXPECT_EQ(data.read("state.ini"), state_text(-1, 0, 2, 1));
    EXPECT_EQ(host.log_texts(), log_before) << "no line for a failed write";
}

// No frame runs between the presses and the teardown, so the schedule never gets to write. Extra
// goes 0 to 2 in the first load and 2 to 1 in the second, and the third start reads vanilla 2,
// extra 1.
TEST_F(StateFileTest, StagesSurviveAnUnloadAndANewLoadInOneProcess) {
    data.write("state.ini", "lucia.vanilla=2\n");
    start();
    host.press(kTools, "Gain One Stage");
    host.press(kTools, "Gain One Stage");
    stop(); // the teardown writes what the schedule had not yet

    start();
    EXPECT_EQ(text(kMain, "Levels"), "vanilla High, extra +2");
    host.press(kTools, "Lose One Stage");
    host.unload(); // no shutdown: the unload itself writes the change
    EXPECT_EQ(data.read("state.ini"), state_text(-1, 0, 2, 1));

    start();
    EXPECT_EQ(text(kMain, "Fat"), "Medium 3");
}

} // namespace
} // namespace ampleform::testing
