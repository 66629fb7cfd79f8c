// The played character's body in the stand-in game, as the stages make it.
#include "plugin_game_fixture.h"

#include <cmath>

namespace ampleform::testing {
namespace {

using BodyTest = GameTest;

TEST_F(BodyTest, LuciaAboveHighGrowsTowardsHerBodyAtMaxAndKeepsItWhileTheGameWrites) {
    start_with_lucia_at_high(
        6); // stage 8, "High 1": halfway from the game's Max to her body at Max
    frames(3);
    EXPECT_TRUE(logged("bound to game image " + hex(game.address(0))));
    EXPECT_TRUE(logged("body values go in as the game writes them (setter hooked)"));
    EXPECT_TRUE(logged("played ped is Lucia"));
    EXPECT_TRUE(logged("Lucia: stage High 1 (vanilla 2, extra 6)"));
    EXPECT_NEAR(body(kBellyFat), 0.8f, 1e-5);
    EXPECT_NEAR(body(kNeckFat), 0.3f, 1e-5) << "the game's own Max value, reached already";

    // The game applies its own body every frame; its writes carry her stage's values.
    for (int i = 0; i < 5; ++i) {
        game.run_frame();
        EXPECT_NEAR(body(kBellyFat), 0.8f, 1e-5);
    }

    host.press(kTools, "Gain One Stage"); // stage 9
    frames(2);
    EXPECT_NEAR(body(kBellyFat), 0.88f, 1e-5);
    EXPECT_TRUE(logged("Lucia: stage High 2 (vanilla 2, extra 7)"));
}

TEST_F(BodyTest, WithTheSetterNotHookedBodiesArePutBackEveryFrame) {
    play_lucia(kHigh, 6);
    game.hold_thread_in_setter(); // a game thread stands inside the site: no patch
    start();
    host.run_frames(3, kFrame);
    game.release_held_thread();
    EXPECT_TRUE(logged("setter hook failed: body values are put back after the game writes them"));
    EXPECT_NEAR(body(kBellyFat), 0.8f, 1e-5);
    game.run_frame();
    EXPECT_NEAR(body(kBellyFat), 0.3f, 1e-5) << "the game's own High value, written last";
    host.run_frames(1, kFrame);
    EXPECT_NEAR(body(kBellyFat), 0.8f, 1e-5) << "and the plug-in's again";
}

TEST_F(BodyTest, EnabledOffGivesTheGamesBodyBackInTheNextFrame) {
    start_with_lucia_at_high(6);
    frames(3);
    ASSERT_NEAR(body(kBellyFat), 0.8f, 1e-5);
    host.flip(kMain, "Enabled", false);
    host.run_frames(1, kFrame);
    EXPECT_NEAR(body(kBellyFat), 0.3f, 1e-5);
    frames(2);
    EXPECT_NEAR(body(kBellyFat), 0.3f, 1e-5) << "and the game's writes go through";
    host.flip(kMain, "Enabled", true);
    frames(1);
    EXPECT_NEAR(body(kBellyFat), 0.8f, 1e-5);
}

TEST_F(BodyTest, AtTheGamesOwnLevelTheGamesBodyStands) {
    start_with_lucia_at_high(0);
    frames(3);
    EXPECT_NEAR(body(kBellyFat), 0.3f, 1e-5);
    host.press(kTools, "Lose One Stage"); // stage 1: the game's own Medium body
    frames(2);
    EXPECT_NEAR(body(kBellyFat), 0.2f, 1e-5);
    EXPECT_TRUE(logged("Lucia: stage Medium 1 (vanilla 2, extra -1)"));
}

TEST_F(BodyTest, ShutdownGivesTheBodyBackAndTheGameRunsOnUnhooked) {
    start_with_lucia_at_high(6);
    frames(3);
    host.shutdown();
    EXPECT_NEAR(body(kBellyFat), 0.3f, 1e-5);
    host.unload();
    game.run_frame(); // would jump into the unloaded copy if the site were still patched
    EXPECT_NEAR(body(kBellyFat), 0.3f, 1e-5);
}

TEST_F(BodyTest, ACopyLoadedAgainWhileTheGameRunsOnTakesTheBodyAsItsOwn) {
    start_with_lucia_at_high(6);
    frames(3);
    ASSERT_NEAR(body(kBellyFat), 0.8f, 1e-5);
    // Unloaded from another thread than the tick's, the game is not called:
    // the body stays as the plug-in left it.
    std::thread([this] { host.unload(); }).join();
    ASSERT_NEAR(body(kBellyFat), 0.8f, 1e-5);

    start();
    frames(2);
    EXPECT_TRUE(logged("Lucia: the body was ours already"));
    EXPECT_NEAR(body(kBellyFat), 0.8f, 1e-5);
    host.flip(kMain, "Enabled", false);
    host.run_frames(1, kFrame);
    EXPECT_NEAR(body(kBellyFat), 0.3f, 1e-5) << "the game's own value was worked out, not ours";
}

// Many game threads write bodies while the tick publishes new stages: every
// value the body holds is one the plug-in published for it.
TEST_F(BodyTest, SetterStormOnGameThreadsOnlyEverSeesPublishedValues) {
    start_with_lucia_at_high(6);
    frames(3);
    game.start_setter_storm(8);
    std::vector<float> seen;
    for (int round = 0; round < 40; ++round) {
        host.press(kTools, round % 8 < 4 ? "Gain One Stage" : "Lose One Stage");
        for (int i = 0; i < 3; ++i) {
            host.run_frames(1, kFrame);
            seen.push_back(body(kBellyFat));
        }
    }
    game.stop_setter_storm();
    EXPECT_GT(game.storm_calls(), 1000u);
    for (float value : seen) {
        // Stages 8 to 12: 0.4 + 0.8 * (stage - 3) / 10.
        const float steps = (value - 0.4f) / 0.08f;
        EXPECT_NEAR(steps, std::round(steps), 1e-3) << value;
        EXPECT_GE(std::round(steps), 5) << value;
        EXPECT_LE(std::round(steps), 9) << value;
    }
    // The game's own value survived all of it, and comes back when asked.
    host.flip(kMain, "Enabled", false);
    host.run_frames(1, kFrame);
    EXPECT_NEAR(body(kBellyFat), 0.3f, 1e-5);
}

TEST_F(BodyTest, ReloadSettingsFilesTakesABodyChangedByHand) {
    start_with_lucia_at_high(6);
    frames(2);
    ASSERT_NEAR(body(kBellyFat), 0.8f, 1e-5);
    data.write("presets/lucia_14.ini", "lucia.body.belly_fat=40\r\n");
    host.press(kTools, "Reload Settings Files");
    frames(1);
    EXPECT_NEAR(body(kBellyFat), 0.6f, 1e-5) << "halfway to 0.4 + 0.4";
}

// The game's level, learnt from the body the game gives her when the file was wrong.
TEST_F(BodyTest, TheBodyCheckLearnsTheGamesLevelFromItsOwnBody) {
    play_lucia(kHigh, 0);
    data.write("state.ini", "lucia.vanilla=1\r\n");
    start();
    frames(8); // the check runs 1.5 s after the game's writes were seen
    EXPECT_TRUE(logged("Lucia: the body is vanilla High now (was Medium)"));
    EXPECT_EQ(text(kMain, "Levels"), "vanilla High, extra +0");
    EXPECT_NEAR(body(kBellyFat), 0.3f, 1e-5);
}

} // namespace
} // namespace ampleform::testing
