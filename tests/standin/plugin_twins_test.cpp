// The peds shaped beside the played one in the stand-in game: copies of the
// played ped the game made (twins) and the other character's peds, found in
// the game's ped pool, each with its stage's body.
#include "game_night.h"
#include "level_report.h"
#include "plugin_game_fixture.h"

#include <cmath>
#include <thread>

namespace ampleform::testing {
namespace {

// A sixteenth of a second, exact in binary: four make a quarter.
constexpr double kShortFrame = 0.0625;
// Lucia's belly control: the game's own at Low and at High, and at her stage.
constexpr float kLuciaLow = 0.1f;
constexpr float kLuciaHigh = 0.3f;
constexpr float kLuciaHigh1 = 0.8f;
// Jason's: the game's own at High and Max; his body at Max (belly fat 80)
// holds 0.88, so "High 1" is halfway there from Max, "High 2" six tenths.
constexpr float kJasonHigh = 0.25f;
constexpr float kJasonHigh1 = 0.3f + (0.88f - 0.3f) * 0.5f;
constexpr float kJasonHigh2 = 0.3f + (0.88f - 0.3f) * 0.6f;

// Lucia played at "High 1" in the stand-in game, a copy of her ped beside
// her, and Jason there too at "High 1"; around them a stranger of their kind
// and a ped of another kind that has Lucia's model and body.
class TwinsTest : public GameTest {
  protected:
    TwinsTest() : report(game.image()) {}

    void SetUp() override {
        GameTest::SetUp();
        data.write("presets/jason_14.ini", "jason.body.belly_fat=80\r\n");
        play_lucia(kHigh, 6, "jason.vanilla=2\r\njason.extra=6\r\n");
        twin = game.add_ped({standin::kLuciaModelHash, standin::BodyOf::lucia, kHigh});
        jason = add_character_ped(standin::kJason, kHigh);
        stranger = game.add_ped({0x11223344, standin::BodyOf::lucia, kLow});
        animal = game.add_ped(
            {standin::kLuciaModelHash, standin::BodyOf::lucia, kHigh, standin::PedKind::animal});
    }

    float belly(standin::PedId ped) { return game.ped_body_value(ped, kBellyFat).value_or(-99.0f); }
    std::string address(standin::PedId ped) {
        return hex(reinterpret_cast<std::uintptr_t>(game.ped(ped).address));
    }
    std::string slot(standin::PedId ped) { return std::to_string(game.ped(ped).pool_slot); }
    void expect_bodies(float lucias, float twins, float jasons) {
        EXPECT_NEAR(belly(lucia), lucias, 1e-5);
        EXPECT_NEAR(belly(twin), twins, 1e-5);
        EXPECT_NEAR(belly(jason), jasons, 1e-5);
        EXPECT_NEAR(belly(stranger), kLuciaLow, 1e-5) << "a stranger's body is the game's";
        EXPECT_NEAR(belly(animal), kLuciaHigh, 1e-5) << "and a ped of another kind's";
    }
    // One frame of the plug-in and one of the game, each this long.
    void short_frames(int count) {
        for (int i = 0; i < count; ++i) {
            host.run_frames(1, kShortFrame);
            game.run_frame();
        }
    }

    standin::LevelReport report; // in place before the plug-in checks it
    standin::PedId twin = standin::kNoPed;
    standin::PedId jason = standin::kNoPed;
    standin::PedId stranger = standin::kNoPed;
    standin::PedId animal = standin::kNoPed;
};

TEST_F(TwinsTest, BothCharactersAndATwinOnScreenEachHaveTheirStagesBody) {
    start();
    frames(3);
    EXPECT_TRUE(
        logged(starting_with("twin of Lucia found: ped " + address(twin) + " (pool slot " +
                             slot(twin) + ", by model; its body is the game's, fat index ")));
    EXPECT_EQ(count_logged(starting_with("twin of Lucia found: ")), 1);
    EXPECT_TRUE(
        logged("Jason's model: " + hex(reinterpret_cast<std::uintptr_t>(game.ped(jason).model))));
    EXPECT_TRUE(
        logged(starting_with("Jason is here too: ped " + address(jason) + " (pool slot " +
                             slot(jason) + "), stage High 1; the body is the game's, fat index ")));
    EXPECT_EQ(count_logged(starting_with("Jason is here too: ")), 1);
    expect_bodies(kLuciaHigh1, kLuciaHigh1, kJasonHigh1);
    EXPECT_EQ(text(kMain, "Other Character"), "Jason: High 1 (here)");

    // The game applies every body again and again: the setter hook puts the
    // stage's values in for each of the three.
    for (int i = 0; i < 5; ++i) {
        game.run_frame();
        expect_bodies(kLuciaHigh1, kLuciaHigh1, kJasonHigh1);
    }

    host.press(kTools, "Gain One Stage"); // Lucia's, and so her twin's
    frames(1);
    EXPECT_NEAR(belly(twin), 0.88f, 1e-5);
    EXPECT_NEAR(belly(jason), kJasonHigh1, 1e-5);
}

TEST_F(TwinsTest, EnabledOffGivesEveryBodyBackAndOnAgainShapesThemAgain) {
    start();
    frames(3);
    host.flip(kMain, "Enabled", false);
    host.run_frames(1, kFrame);
    expect_bodies(kLuciaHigh, kLuciaHigh, kJasonHigh);
    EXPECT_EQ(text(kMain, "Other Character"), "Jason: High 1");
    frames(2);
    expect_bodies(kLuciaHigh, kLuciaHigh, kJasonHigh);

    const std::size_t mark = log_mark();
    host.flip(kMain, "Enabled", true);
    frames(5); // the next search finds Jason again
    expect_bodies(kLuciaHigh1, kLuciaHigh1, kJasonHigh1);
    EXPECT_TRUE(logged_since(mark, starting_with("twin of Lucia found: ")).empty())
        << "the twin was followed all along";
    EXPECT_EQ(logged_since(mark, starting_with("Jason is here too: ")).size(), 1u);
    EXPECT_EQ(text(kMain, "Other Character"), "Jason: High 1 (here)");
}

TEST_F(TwinsTest, ATwinThatGoesAwayIsDroppedAndLeftAlone) {
    start();
    frames(3);
    const std::uintptr_t block = reinterpret_cast<std::uintptr_t>(game.ped(twin).chain.block);
    game.remove_ped(twin);
    frames(4); // within a second
    EXPECT_EQ(count_logged("twin " + address(twin) + " gone"), 1);
    game.clear_setter_calls();
    host.shutdown();
    for (const standin::SetterCall& call : game.setter_calls())
        EXPECT_NE(reinterpret_cast<std::uintptr_t>(call.block), block) << "no body to give back";
    EXPECT_NEAR(belly(lucia), kLuciaHigh, 1e-5);
    EXPECT_NEAR(belly(jason), kJasonHigh, 1e-5);
}

// The game sets Jason's fat level while Lucia is played: his ped follows his
// new stage.
TEST_F(TwinsTest, TheOtherCharactersPedFollowsHisStage) {
    start();
    frames(3);
    ASSERT_NEAR(belly(jason), kJasonHigh1, 1e-5);
    standin::GameNight::on_game_thread([this] {
        report.set_stat(standin::kStatOwners[standin::kJason], standin::kFatLevelStat, kMax,
                        standin::GameNight::context_of(standin::kJason));
    });
    frames(2);
    EXPECT_TRUE(logged("Jason: the game reports fat level Max (was High here)"));
    EXPECT_EQ(text(kMain, "Other Character"), "Jason: High 2 (here)");
    EXPECT_NEAR(belly(jason), kJasonHigh2, 1e-5);
    EXPECT_NEAR(belly(lucia), kLuciaHigh1, 1e-5);
}

// Between the quarter-second refreshes of the other character's ped, a
// body block the game built anew is shaped in the frame that finds it.
TEST_F(TwinsTest, TheOtherCharactersNewBodyBlockIsShapedAtOnce) {
    start();
    frames(3);
    const auto overwritten_until_refresh = [this] {
        int frames_taken = 0;
        do {
            game.write_body_value(jason, kBellyFat, kJasonHigh); // the game's code, no setter
            host.run_frames(1, kShortFrame);
            ++frames_taken;
        } while (std::fabs(belly(jason) - kJasonHigh1) > 1e-5f && frames_taken < 10);
        return frames_taken;
    };
    EXPECT_LE(overwritten_until_refresh(), 4);
    game.write_body_value(jason, kBellyFat, kJasonHigh);
    host.run_frames(1, kShortFrame);
    EXPECT_NEAR(belly(jason), kJasonHigh, 1e-5) << "refreshed a quarter second after the last";
    EXPECT_EQ(overwritten_until_refresh(), 3);

    game.renew_body_block(jason);
    game.run_frame(); // the game's own body on the new block, which the hook doesn't know yet
    ASSERT_NEAR(belly(jason), kJasonHigh, 1e-5);
    host.run_frames(1, kShortFrame);
    EXPECT_NEAR(belly(jason), kJasonHigh1, 1e-5);
    game.run_frame();
    EXPECT_NEAR(belly(jason), kJasonHigh1, 1e-5) << "the hook holds the new block";
}

TEST_F(TwinsTest, AnOtherCharactersPedWithAnotherModelIsGone) {
    start();
    frames(3);
    game.set_ped_model(jason, 0x55667788);
    frames(1);
    EXPECT_EQ(count_logged("Jason's ped " + address(jason) + " gone"), 1);
    EXPECT_EQ(text(kMain, "Other Character"), "Jason: High 1");
    game.run_frame();
    EXPECT_NEAR(belly(jason), kJasonHigh, 1e-5) << "another body now, the game's own";
}

// Playing Jason makes Lucia the other character: each record goes to the
// past records, and each body is known there again.
TEST_F(TwinsTest, SwitchingCharactersFindsBothBodiesInThePastRecords) {
    start();
    frames(3);
    const std::size_t mark = log_mark();
    game.set_played(jason);
    frames(3);
    EXPECT_EQ(logged_since(mark, "Jason: the body was ours already").size(), 1u);
    EXPECT_EQ(logged_since(mark, starting_with("Lucia is here too: ped " + address(lucia) +
                                               " (pool slot " + slot(lucia) +
                                               "), stage High 1; the body is ours already"))
                  .size(),
              1u);
    EXPECT_EQ(logged_since(mark, starting_with("Lucia is here too: ped " + address(twin))).size(),
              1u)
        << "her twin is one of her peds now";
    EXPECT_EQ(text(kMain, "Other Character"), "Lucia: High 1 (here)");
    expect_bodies(kLuciaHigh1, kLuciaHigh1, kJasonHigh1);
    host.flip(kMain, "Enabled", false);
    host.run_frames(1, kFrame);
    expect_bodies(kLuciaHigh, kLuciaHigh, kJasonHigh);
}

TEST_F(TwinsTest, ShutdownGivesEveryBodyBack) {
    start();
    frames(3);
    host.shutdown();
    expect_bodies(kLuciaHigh, kLuciaHigh, kJasonHigh);
    host.unload();
    game.run_frame();
    expect_bodies(kLuciaHigh, kLuciaHigh, kJasonHigh);
}

// Unloaded on another thread than the tick's, the bodies stay as they are;
// a copy loaded again takes the twin's body for one it shaped, with the
// played ped's own values, which Enabled off gives back.
TEST_F(TwinsTest, ACopyLoadedAgainKnowsTheTwinsBodyAsOurs) {
    start();
    frames(3);
    std::thread([this] { host.unload(); }).join();
    expect_bodies(kLuciaHigh1, kLuciaHigh1, kJasonHigh1);

    const std::size_t mark = log_mark();
    start();
    frames(3);
    EXPECT_EQ(logged_since(mark, starting_with("twin of Lucia found: ped " + address(twin) +
                                               " (pool slot " + slot(twin) +
                                               ", by model; its body is ours already"))
                  .size(),
              1u);
    expect_bodies(kLuciaHigh1, kLuciaHigh1, kJasonHigh1);
    host.flip(kMain, "Enabled", false);
    host.run_frames(1, kFrame);
    expect_bodies(kLuciaHigh, kLuciaHigh, kJasonHigh);
}

// A game whose ped pool can't be read, or isn't one, is not searched; once it
// is whole, the next search finds the twin and Jason.
class PoolStatesTest : public TwinsTest,
                       public ::testing::WithParamInterface<standin::PoolState> {};

TEST_P(PoolStatesTest, APoolThatIsNoneIsNotSearched) {
    game.set_ped_pool_state(GetParam());
    start();
    frames(6);
    EXPECT_FALSE(logged(starting_with("twin of Lucia found: ")));
    EXPECT_FALSE(logged(starting_with("Jason is here too: ")));
    expect_bodies(kLuciaHigh1, kLuciaHigh, kJasonHigh);
    EXPECT_FALSE(logged("a game call faulted: Ampleform is off until restart"));

    game.set_ped_pool_state(standin::PoolState::whole);
    frames(5);
    expect_bodies(kLuciaHigh1, kLuciaHigh1, kJasonHigh1);
}

INSTANTIATE_TEST_SUITE_P(States, PoolStatesTest,
                         ::testing::Values(standin::PoolState::not_made,
                                           standin::PoolState::header_unmapped,
                                           standin::PoolState::slot_too_small,
                                           standin::PoolState::slot_too_large));

} // namespace
} // namespace ampleform::testing
