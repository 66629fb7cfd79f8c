// The game paused: the plug-in's tick stands still while the game's threads
// go on posing, and the pause menu builds its own peds of Jason and Lucia.
// The pose hook keeps them shaped, and the tick says so once it runs again.
#include "plugin_game_fixture.h"

#include <chrono>
#include <thread>

namespace ampleform::testing {
namespace {

// Lucia's belly control at High and at "High 1"; Jason's the same (his body
// at Max holds 0.88).
constexpr float kLuciaHigh = 0.3f;
constexpr float kLuciaHigh1 = 0.8f;
constexpr float kJasonHigh = 0.25f;
constexpr float kJasonHigh1 = 0.3f + (0.88f - 0.3f) * 0.5f;

class StallTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        data.write("presets/jason_14.ini", "jason.body.belly_fat=80\r\n");
        play_lucia(kHigh, 6, "jason.vanilla=2\r\njason.extra=6\r\n");
        add_character_ped(standin::kJason, kHigh); // his model is learnt from it
    }

    float belly(standin::PedId ped) { return game.ped_body_value(ped, kBellyFat).value_or(-99.0f); }

    // The game's frames go on for this long with no tick of the plug-in.
    void paused_for(std::chrono::milliseconds length) {
        const auto end = std::chrono::steady_clock::now() + length;
        while (std::chrono::steady_clock::now() < end) {
            game.run_frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

TEST_F(StallTest, ThePauseMenusPedsGetTheirStagesBodyWhileTheTickStandsStill) {
    start();
    frames(3);
    ASSERT_TRUE(logged(starting_with("clothes: pose hook in place")));

    // The menu is built while the tick still runs: the tick's search is not
    // due yet and the stall fallback leaves them to the tick.
    const auto [menu_jason, menu_lucia] = game.open_pause_menu(kHigh, kHigh);
    frames(1);
    EXPECT_NEAR(belly(menu_lucia), kLuciaHigh, 1e-5);
    EXPECT_NEAR(belly(menu_jason), kJasonHigh, 1e-5);

    paused_for(std::chrono::milliseconds(900));
    EXPECT_NEAR(belly(menu_lucia), kLuciaHigh1, 1e-5);
    EXPECT_NEAR(belly(menu_jason), kJasonHigh1, 1e-5);
    EXPECT_NEAR(belly(lucia), kLuciaHigh1, 1e-5) << "the played ped as the tick left it";
    EXPECT_FALSE(logged(containing("of its characters shaped")));

    host.run_frames(1, kFrame);
    EXPECT_EQ(count_logged("pause menu: 2 of its characters shaped"), 1);
    frames(2);
    EXPECT_EQ(count_logged(containing("of its characters shaped")), 1) << "logged when it grows";
}

// A pause with Enabled off leaves the menu's peds as the game built them; a
// pause with Lucia back at the game's High leaves hers and shapes Jason's.
TEST_F(StallTest, NothingIsWrittenWithEnabledOffNorAtTheGamesOwnLevel) {
    start();
    frames(3);
    host.flip(kMain, "Enabled", false);
    frames(1);
    const auto [jason_off, lucia_off] = game.open_pause_menu(kHigh, kHigh);
    paused_for(std::chrono::milliseconds(700));
    EXPECT_NEAR(belly(lucia_off), kLuciaHigh, 1e-5);
    EXPECT_NEAR(belly(jason_off), kJasonHigh, 1e-5);
    game.close_pause_menu();

    host.flip(kMain, "Enabled", true);
    host.press(kTools, "Back to the Game's Level");
    frames(1);
    const auto [menu_jason, menu_lucia] = game.open_pause_menu(kHigh, kHigh);
    paused_for(std::chrono::milliseconds(700));
    EXPECT_NEAR(belly(menu_lucia), kLuciaHigh, 1e-5);
    EXPECT_NEAR(belly(menu_jason), kJasonHigh1, 1e-5);
}

// A ped the game's registries do not list is not found without calling the
// game, so it is left; the other is shaped and counted alone.
TEST_F(StallTest, APedTheRegistriesDoNotListIsLeftAlone) {
    start();
    frames(3);
    const auto [menu_jason, menu_lucia] = game.open_pause_menu(kHigh, kHigh);
    game.drop_registry_entry(menu_lucia);
    paused_for(std::chrono::milliseconds(700));
    EXPECT_NEAR(belly(menu_lucia), kLuciaHigh, 1e-5);
    EXPECT_NEAR(belly(menu_jason), kJasonHigh1, 1e-5);
    host.run_frames(1, kFrame);
    EXPECT_EQ(count_logged("pause menu: 1 of its characters shaped"), 1);
}

// Shut down and unloaded during the pause, with no tick after it: the
// played ped gets the game's body back, the pause menu's keep what was
// written (the fallback gives nothing back), and the game goes on posing
// through the stub with the copy gone.
TEST_F(StallTest, AShutdownDuringThePauseLeavesTheMenusPedsAndStopsTheFallback) {
    start();
    frames(3);
    const auto [menu_jason, menu_lucia] = game.open_pause_menu(kHigh, kHigh);
    paused_for(std::chrono::milliseconds(700));
    ASSERT_NEAR(belly(menu_lucia), kLuciaHigh1, 1e-5);

    host.shutdown();
    host.unload();
    EXPECT_NEAR(belly(lucia), kLuciaHigh, 1e-5);
    EXPECT_NEAR(belly(menu_lucia), kLuciaHigh1, 1e-5);
    game.write_body_value(menu_lucia, kBellyFat, kLuciaHigh);
    paused_for(std::chrono::milliseconds(400));
    EXPECT_NEAR(belly(menu_lucia), kLuciaHigh, 1e-5) << "nothing shapes it any more";
}

} // namespace
} // namespace ampleform::testing
