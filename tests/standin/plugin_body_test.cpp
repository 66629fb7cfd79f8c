// The played character's body in the stand-in game, as the stages make it.
#include "level_report.h"
#include "mod_hook.h"
#include "plugin_game_fixture.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <windows.h>

namespace ampleform::testing {
namespace {

class BodyTest : public GameTest {
  protected:
    // The first 16 bytes of the game's code at offset.
    std::vector<std::uint8_t> code_at(std::uint64_t offset) const {
        const auto* code = reinterpret_cast<const std::uint8_t*>(game.image().at(offset));
        return {code, code + 16};
    }
};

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

// The host's event kind 5 takes the plug-in's changes off the screen: Enabled
// goes off, which the Body Shown row says and her body shows, and Preview
// with it, so that Enabled on again shows her own stage, not the one previewed.
TEST_F(BodyTest, TheHostsSwitchOffEventTurnsEnabledAndPreviewOff) {
    start_with_lucia_at_high(6);
    frames(3);
    ASSERT_TRUE(host.flip(kTools, "Preview", true));
    ASSERT_EQ(host.pick(kTools, "Preview Stage", 13), 13);
    frames(2);
    ASSERT_NEAR(body(kBellyFat), 0.4f + 0.8f, 1e-5) << "Max previewed";

    EXPECT_EQ(host.fire_event(5), 1);
    host.run_frames(1, kFrame);
    EXPECT_NEAR(body(kBellyFat), 0.3f, 1e-5) << "the game's own body";
    EXPECT_EQ(text("Ampleform Body Shapes", "Body Shown"), "none: Enabled is off");

    host.flip(kMain, "Enabled", true);
    frames(3); // the editor the drawing opened has closed again
    EXPECT_NEAR(body(kBellyFat), 0.8f, 1e-5) << "her stage, High 1";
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

// A host that keeps calling the frame callback for a moment after the
// shut-down: those frames hook nothing, and the unload leaves nothing behind.
TEST_F(BodyTest, FramesAfterTheShutdownPatchNothingAndTheUnloadLeavesNothingBehind) {
    const standin::LevelReport report(game.image());
    play_lucia(kHigh, 6);
    const auto setter = code_at(standin::kBodySetterOffset);
    const auto thunk = code_at(standin::kLevelReportThunkOffset);
    start();
    frames(3);
    ASSERT_NE(code_at(standin::kBodySetterOffset), setter);
    ASSERT_NE(code_at(standin::kLevelReportThunkOffset), thunk);
    host.shutdown();
    const auto lines = host.log_texts().size();
    host.run_late_frames(5, kFrame);
    EXPECT_EQ(code_at(standin::kBodySetterOffset), setter);
    EXPECT_EQ(code_at(standin::kLevelReportThunkOffset), thunk);
    EXPECT_EQ(host.log_texts().size(), lines);

    host.unload();
    EXPECT_EQ(code_at(standin::kBodySetterOffset), setter);
    EXPECT_EQ(code_at(standin::kLevelReportThunkOffset), thunk);
    game.run_frame(); // would jump into the unloaded copy if a site were still patched
    EXPECT_NEAR(body(kBellyFat), 0.3f, 1e-5);
}

// The game's setter sees the last error its caller left, as if the hook were
// not there: the hook's own work (its thread flag among it) changes none.
TEST_F(BodyTest, TheSetterHookKeepsTheGameThreadsLastError) {
    play_lucia(kHigh, 6);
    start();
    frames(3);
    ASSERT_TRUE(logged("body values go in as the game writes them (setter hooked)"));
    const auto setter =
        reinterpret_cast<standin::BodySetter>(game.address(standin::kBodySetterOffset));
    constexpr DWORD kGamesError = 0x2000BEEF;
    DWORD seen = 0;
    game.set_routine_probe([&] { seen = GetLastError(); });
    SetLastError(kGamesError);
    setter(game.ped(lucia).chain.block, kBellyFat, 0.5f, 0);
    game.set_routine_probe({});
    EXPECT_EQ(seen, kGamesError);
    EXPECT_NEAR(body(kBellyFat), 0.8f, 1e-5) << "the hook did its work";
}

// The game catches an exception thrown inside its setter, above the hook:
// the thread leaves the hook by the unwind, and is counted out all the same.
TEST_F(BodyTest, AThreadUnwoundThroughTheSetterHookIsCountedOut) {
    play_lucia(kHigh, 6);
    start();
    frames(3);
    const auto setter =
        reinterpret_cast<standin::BodySetter>(game.address(standin::kBodySetterOffset));
    game.set_routine_probe([] { throw std::runtime_error("thrown inside the game's setter"); });
    bool caught = false;
    try {
        setter(game.ped(lucia).chain.block, kBellyFat, 0.5f, 0);
    } catch (const std::runtime_error&) {
        caught = true;
    }
    game.set_routine_probe({});
    ASSERT_TRUE(caught);
    host.shutdown();
    EXPECT_FALSE(logged("unload: the body setter hook is still in use: this copy stays in memory"));
    host.unload();
    EXPECT_EQ(GetModuleHandleW(L"Ampleform.asi"), nullptr);
}

std::uintptr_t g_mod_trampoline = 0;
std::atomic<int> g_mod_calls{0};

std::uint64_t mod_detour(std::byte* block, std::uint32_t id, float value, std::uint64_t fourth) {
    ++g_mod_calls;
    return reinterpret_cast<standin::BodySetter>(g_mod_trampoline)(block, id, value, fourth);
}

// Another mod hooks the setter after us, as a hook library does: a relative
// jump over the first instruction of our jump, which its trampoline relocates.
TEST_F(BodyTest, AnotherModsHookOverOursStaysAndTheGameRunsOnThroughItAfterTheUnload) {
    play_lucia(kHigh, 6);
    start();
    frames(3);
    constexpr std::size_t kOurJumpInstruction = 6;
    auto other = std::make_unique<standin::ModHook>(game.address(standin::kBodySetterOffset),
                                                    kOurJumpInstruction,
                                                    reinterpret_cast<const void*>(&mod_detour));
    g_mod_trampoline = other->trampoline();
    game.run_frame();
    EXPECT_GT(g_mod_calls.load(), 0) << "theirs runs";
    EXPECT_NEAR(body(kBellyFat), 0.8f, 1e-5) << "and ours";
    const auto theirs = code_at(standin::kBodySetterOffset);

    host.shutdown();
    EXPECT_TRUE(logged("game+4F95310 was hooked over by another mod: its hook is left in place "
                       "and ours passes through"));
    EXPECT_TRUE(logged("unload: another mod's hook still leads here: this copy stays in memory"));
    EXPECT_NEAR(body(kBellyFat), 0.3f, 1e-5) << "the body given back through both hooks";
    host.unload();
    EXPECT_NE(GetModuleHandleW(L"Ampleform.asi"), nullptr);
    EXPECT_EQ(code_at(standin::kBodySetterOffset), theirs);

    const int calls = g_mod_calls.load();
    game.set_own_body_value(lucia, kBellyFat, 0.25f);
    game.run_frame();
    EXPECT_GT(g_mod_calls.load(), calls) << "theirs still runs";
    EXPECT_NEAR(body(kBellyFat), 0.25f, 1e-5) << "and the game's own values go in";

    other.reset(); // the other mod unhooks
    game.set_own_body_value(lucia, kBellyFat, 0.2f);
    game.run_frame();
    EXPECT_NEAR(body(kBellyFat), 0.2f, 1e-5) << "the routine works on";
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

// A body write the game makes while her values are held: whose call it is,
// and what Enabled off gives back after the tick took the write's report.
struct GameWrite {
    const char* name;
    std::uint32_t id;
    std::optional<standin::ApplySite> site; // none: a call from neither of the game's places
    float value;
    float given_back;
};

class GameWritesTest : public GameTest, public ::testing::WithParamInterface<GameWrite> {
  protected:
    // Her body at Max adds muscle too, so that a muscle control is held.
    void SetUp() override {
        GameTest::SetUp();
        data.write("presets/lucia_14.ini",
                   "lucia.body.belly_fat=80\r\nlucia.body.chest_muscle=40\r\n");
    }
};

// Only the game's own body call and its muscle call on a muscle control set
// her own values; the write was replaced by hers either way.
TEST_P(GameWritesTest, OnlyTheGamesOwnValueWritesAreLearnt) {
    const GameWrite& write = GetParam();
    start_with_lucia_at_high(6);
    frames(3);
    const float held = body(write.id);
    if (write.site) {
        game.set_own_body_value(lucia, write.id, write.value, write.site);
        game.run_frame();
    } else {
        const auto setter =
            reinterpret_cast<standin::BodySetter>(game.address(standin::kBodySetterOffset));
        const standin::PedView ped = game.ped(lucia);
        setter(ped.chain.block, write.id, write.value,
               reinterpret_cast<std::uintptr_t>(ped.address));
    }
    EXPECT_NEAR(body(write.id), held, 1e-5) << "her value went in";
    host.flip(kMain, "Enabled", false);
    host.run_frames(1, kFrame);
    EXPECT_NEAR(body(write.id), write.given_back, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Callers, GameWritesTest,
                         ::testing::Values(GameWrite{"OwnBodyCall", kBellyFat,
                                                     standin::ApplySite::own_values, 0.35f, 0.35f},
                                           GameWrite{"MuscleCallOnAMuscleControl", kChestMuscle,
                                                     standin::ApplySite::muscle, 0.25f, 0.25f},
                                           GameWrite{"MuscleCallOnAFatControl", kBellyFat,
                                                     standin::ApplySite::muscle, 0.35f, 0.3f},
                                           GameWrite{"AnotherCaller", kBellyFat, std::nullopt,
                                                     0.35f, 0.3f}),
                         [](const auto& info) { return std::string(info.param.name); });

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
