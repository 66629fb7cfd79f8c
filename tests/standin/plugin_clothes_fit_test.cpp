// Ampleform.asi fitting the clothes of the played character in the stand-in
// game: the pose hook on the game's pose threads, what it does to the bones
// the game posed, the Clothes Fit Now row and the lines logged, what keeps
// the fit off and why, and a second copy of the plug-in in the same process.
#include "plugin_game_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <windows.h>

namespace ampleform::testing {
namespace {

using standin::Float3;

// Joined to "size.", "under." and "love." to make the keys in garments.ini. The log names the same
// top with "_v2" after it.
constexpr const char* kTshirtKey = "p_lucia_tshirt_fb1_005";
constexpr const char* kFront = "GM_U01_C_Spine1_CF";
constexpr const char* kShoulder = "GM_U01_L_Delt_O";
// The body value that the preset line lucia.body.love_handles drives.
constexpr std::uint32_t kLoveHandles = 0xB0C81E7F;
// High 1 is 6 added stages, so High 5 is 10. From the game's stage 2 that makes stage 12, and (12
// - 3) / 10 is the 0.9, with stage 3 being the game's own Max.
constexpr int kHigh5 = 10; // stages added at High: "High 5", 0.9 of the way to Max
// Environment variable that names the stub's address in hex. It belongs to the process, not to a
// loaded copy, so a copy loaded later can still find the stub.
constexpr const char* kPoseHookVariable = "AMPLEFORM_POSE_HOOK";
// Her belly fat at High 5: 0.9 of the way from the game's own Max, 0.4, to 1.2.
constexpr float kHerStagesBelly = 1.12f;

// Distance between two bone positions in metres; the callers multiply by 1000 for the millimetres
// shown to the player.
float length(const Float3& a, const Float3& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// Expected positions are worked out from the game's side alone, its pose and the bone's rest
// position, and compared with where the bone is now. The plug-in's own figures are never used as
// the expectation.
class ClothesFitTest : public GameTest {
  protected:
    // Lucia at High 5 in a t-shirt whose garments.ini entry makes it 10 %
    // larger and takes the belly's skin in by 30 %.
    void start_in_a_tshirt(const std::string& sizes = std::string("size.") + kTshirtKey +
                                                      "=10\r\nunder." + kTshirtKey + "=30\r\n") {
        // The file, her level and her outfit all come before start(), so that the first frames
        // find them. Changing the file afterwards would need a reload.
        data.write("garments.ini", sizes);
        play_lucia(kHigh, kHigh5);
        game.dress(lucia, standin::outfit_of({standin::tshirt()}));
        start();
    }

    // Lucia's skeleton unless another ped's is named.
    standin::SkeletonView skeleton(standin::PedId ped = standin::kNoPed) const {
        // kNoPed stands in for Lucia because a default argument can't name the member lucia.
        return game.skeleton(ped == standin::kNoPed ? lucia : ped);
    }
    // Where the bone is at this moment, with whatever fit the hook has added.
    Float3 local(const char* bone, standin::PedId ped = standin::kNoPed) const {
        const standin::SkeletonView view = skeleton(ped);
        return view.local(view.bone(bone));
    }
    // The bone's position before any body value moves it: the zero from which a fit's share is
    // measured.
    Float3 rest(const char* bone, standin::PedId ped = standin::kNoPed) const {
        const standin::SkeletonView view = skeleton(ped);
        return view.setups[static_cast<std::size_t>(view.bone(bone))].translation;
    }
    // Where the game poses the bone with the ped's belly fat as it is now.
    Float3 game_pose(const char* bone, standin::PedId ped = standin::kNoPed) const {
        // Belly fat is read at the time of the call, so the expectation follows a stage change
        // without the test having to say so.
        const standin::SkeletonView view = skeleton(ped);
        const standin::PedId whose = ped == standin::kNoPed ? lucia : ped;
        return view.posed_at(view.bone(bone), game.ped_body_value(whose, kBellyFat).value());
    }
    // The game's pose with the gain's share of the body's move added.
    Float3 fitted(const char* bone, float gain, standin::PedId ped = standin::kNoPed) const {
        // With the bone at rest at 0.10 and posed at 0.12, a gain of 0.1 gives 0.122, further off
        // the body, and -0.3 gives 0.114, drawn in. A bone the body doesn't move stays put at any
        // gain.
        const Float3 posed = game_pose(bone, ped);
        const Float3 at_rest = rest(bone, ped);
        Float3 moved;
        for (std::size_t i = 0; i < 3; ++i)
            moved[i] = posed[i] + (posed[i] - at_rest[i]) * gain;
        return moved;
    }
    // Compares axis by axis to a thousandth of a millimetre and prints the index of the axis that
    // is off.
    static void expect_near(const Float3& actual, const Float3& expected) {
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-6) << i;
    }
    std::vector<std::uint8_t> pose_routine_bytes() const {
        // A copy of just the bytes the patch check covers, so that a snapshot taken before a step
        // can be compared with one taken after it.
        const auto* at =
            reinterpret_cast<const std::uint8_t*>(game.image().at(standin::kPoseRoutineOffset));
        return {at, at + sizeof standin::kPoseRoutineStart};
    }
    std::string fit_now() { return text(kMain, "Clothes Fit Now"); }
};

TEST_F(ClothesFitTest, HerTopIsFittedOnTheGamesPoseThreadsRightAfterTheGamePosedIt) {
    start_in_a_tshirt();
    frames(3);
    // Exactly one line: the later frames must not place the hook again.
    EXPECT_EQ(count_logged(starting_with("clothes: pose hook in place (stub ")), 1);
    // The +10.0% comes from the size entry and the belly -30.0% from the under entry. Everything
    // else has no entry and reads zero.
    EXPECT_TRUE(logged("clothes: Lucia stage High 5: shoulder width 0.00 cm, arms out 0.0 deg, "
                       "arm gap off, belly physics 0%, top p_lucia_tshirt_fb1_005_v2 +10.0% "
                       "belly +0.0%, under: belly -30.0% chest -0.0% butt -0.0% arms -0.0%, hips "
                       "-0.0%, love handles -0.0% (1 skeleton, 14 bones)"));
    expect_near(local(kFront), fitted(kFront, 0.1f));
    expect_near(local(kShoulder), fitted(kShoulder, 0.1f));
    expect_near(local("BM_Stomach"), fitted("BM_Stomach", -0.3f));
    expect_near(local("BM_Stomach_low"), fitted("BM_Stomach_low", -0.3f));
    // Compared exactly, not nearly: a bone without a size must not be touched at all, not even by
    // a rounding error.
    EXPECT_EQ(local("BM_L_Breast"), game_pose("BM_L_Breast")) << "no garment size for it";

    // The game poses her again: the fit follows, from the game's new pose.
    game.run_frame();
    // Only the game's frame ran, not the host's, so this fit can't come from the plug-in's tick.
    // It has to be added by the hook on the game's own threads.
    expect_near(local(kFront), fitted(kFront, 0.1f));

    const float off_body = length(game_pose(kShoulder), rest(kShoulder)) * 0.1f;
    // The belly's skin bones at full weight; the lower stomach moves the most.
    const float skin_in = std::max(length(game_pose("BM_Stomach"), rest("BM_Stomach")),
                                   length(game_pose("BM_Stomach_low"), rest("BM_Stomach_low"))) *
                          0.3f;
    char row[128];
    // Formatted with one decimal as the row is, so that both sides are rounded alike before the
    // texts are compared.
    std::snprintf(row, sizeof row,
                  "off the body %.1f mm, skin in %.1f mm, shoulders +0.0 cm, arms out 0 deg",
                  off_body * 1000, skin_in * 1000);
    EXPECT_EQ(fit_now(), row);
    frames(6); // 1.5 seconds after the line of the rebuild
    char summary[256];
    std::snprintf(summary, sizeof summary,
                  "clothes: moved off the body by up to %.1f mm, the skin under them in by up to "
                  "%.1f mm; arms in the frame: 0, in copies: 0, turned: 0, belly swung by up to "
                  "0.0 mm",
                  off_body * 1000, skin_in * 1000);
    // On a failure the line actually logged is printed, or nothing if there was none.
    EXPECT_EQ(count_logged(summary), 1)
        << first_logged(starting_with("clothes: moved")).value_or("");
}

// A copy of her ped the game made, in the same top, is shaped and fitted at
// her stage on a skeleton of its own.
TEST_F(ClothesFitTest, HerTwinInTheSameTopIsFittedAsSheIs) {
    // No under entry here, so only the top's own bones are counted and moved.
    data.write("garments.ini", std::string("size.") + kTshirtKey + "=10\r\n");
    play_lucia(kHigh, kHigh5);
    // The twin starts with the game's High body, belly fat 0.3. Reaching 1.12 below shows that the
    // plug-in shaped her too, and not only the played ped.
    const standin::PedId twin =
        game.add_ped({standin::kLuciaModelHash, standin::BodyOf::lucia, kHigh});
    for (const standin::PedId ped : {lucia, twin})
        game.dress(ped, standin::outfit_of({standin::tshirt()}));
    start();
    frames(3);
    EXPECT_TRUE(logged(starting_with("twin of Lucia found: ")));
    EXPECT_TRUE(logged(starting_with("clothes: Lucia stage High 5: ")));
    EXPECT_TRUE(logged(containing("(2 skeletons, 8 bones)"))) << "the top's four on each";
    EXPECT_NEAR(game.ped_body_value(twin, kBellyFat).value(), kHerStagesBelly, 1e-5);
    // Each ped is checked against her own skeleton and belly fat, so a fit written twice to one
    // skeleton would fail for the other.
    for (const standin::PedId ped : {lucia, twin}) {
        SCOPED_TRACE(ped);
        expect_near(local(kFront, ped), fitted(kFront, 0.1f, ped));
        expect_near(local(kShoulder, ped), fitted(kShoulder, 0.1f, ped));
    }
}

TEST_F(ClothesFitTest, ABoneTheGameLeavesAloneKeepsItsFitWithoutMovingFurther) {
    standin::Garment top = standin::tshirt();
    standin::BoneSetup held("GM_U01_C_Spine1_L", {0.12f, 0.05f, 0.1f});
    // The game won't reset this bone between frames, so the hook meets its own result again.
    // Adding a tenth each time would put it some 45 times as far out after 40 frames.
    held.posed_each_frame = false;
    top.pieces[0].bones.push_back(held);
    data.write("garments.ini", std::string("size.") + kTshirtKey + "=10\r\n");
    play_lucia(kHigh, kHigh5);
    game.dress(lucia, standin::outfit_of({top}));
    start();
    frames(3);
    const Float3 first = local("GM_U01_C_Spine1_L");
    expect_near(first, fitted("GM_U01_C_Spine1_L", 0.1f));
    frames(40);
    // Exact equality: even a tiny drift per frame would show after 40 of them.
    EXPECT_EQ(local("GM_U01_C_Spine1_L"), first) << "as far out as in the first frame, no further";
}

TEST_F(ClothesFitTest, ASizeChangedOnTheClothesPageFitsTheNextPosesAndIsKept) {
    start_in_a_tshirt();
    frames(3);
    // The start already logged a line with the same beginning; counting from here leaves only the
    // one the slider caused.
    const std::size_t mark = log_mark();
    ASSERT_TRUE(host.move_float_slider("Ampleform Clothes", "Top Size", 5));
    frames(2);
    expect_near(local(kFront), fitted(kFront, 0.05f));
    EXPECT_EQ(logged_since(mark, starting_with("clothes: Lucia stage High 5: ")).size(), 1u);
    // The file is looked at only after more frames, as saving need not happen in the frame of the
    // change.
    frames(10);
    // The line end is part of the search, so that "=50" can't pass for "=5".
    EXPECT_NE(data.read("garments.ini").find(std::string("size.") + kTshirtKey + "=5\r\n"),
              std::string::npos);
}

TEST_F(ClothesFitTest, TheGarmentsLoveSizeHoldsHerLoveHandlesAtTheGamesOwn) {
    // Replaces her body at Max with one that adds love handles, since the garment's love size
    // needs something to hold back.
    data.write("presets/lucia_14.ini",
               "lucia.body.belly_fat=80\r\nlucia.body.love_handles=100\r\n");
    start_in_a_tshirt(std::string("love.") + kTshirtKey + "=100\r\n");
    frames(4);
    // At 100 the top cancels the whole gain: 0.3 instead of 1.2.
    EXPECT_NEAR(body(kLoveHandles), 0.3f, 1e-5) << "the game's own at Max";
    ASSERT_TRUE(host.move_float_slider("Ampleform Clothes", "Love Handles With Top", 0));
    frames(4);
    // The preset's 100 puts her body at Max at 0.3 + 1.0 = 1.3, and 0.3 + 0.9 * 1.0 = 1.2.
    EXPECT_NEAR(body(kLoveHandles), 1.2f, 1e-5) << "0.9 of the way to her body at Max";
}

TEST_F(ClothesFitTest, NothingIsFittedBelowChubby1OrWithTheSwitchOff) {
    start_in_a_tshirt();
    host.press(kTools, "Back to the Game's Level"); // High: the game's own body
    frames(3);
    EXPECT_EQ(fit_now(), "none at this stage");
    EXPECT_EQ(local(kFront), game_pose(kFront));
    // The hook is placed only once a stage needs it, so a player at the game's own level runs with
    // an unpatched pose routine.
    EXPECT_FALSE(logged(starting_with("clothes: pose hook in place"))) << "no need of it yet";

    // The game's High is stage 2 and its Max stage 3; the second press reaches stage 4, the first
    // one past the game's own bodies.
    host.press(kTools, "Gain One Stage");
    host.press(kTools, "Gain One Stage"); // Chubby 1
    frames(3);
    EXPECT_TRUE(logged(starting_with("clothes: Lucia stage Chubby 1: ")));
    expect_near(local(kFront), fitted(kFront, 0.1f));

    host.flip(kMain, "Clothes Fit", false);
    frames(2);
    EXPECT_EQ(fit_now(), "switched off");
    EXPECT_EQ(local(kFront), game_pose(kFront)) << "the game's pose from the next frame on";
}

// What keeps the fit off from the start, and why the row says so.
struct Refusal {
    // Also the test's name suffix, so letters and digits only.
    const char* what;
    // Run on the game before the plug-in starts.
    std::function<void(standin::Game&)> change;
    // Must match the plug-in's text exactly: it is expected both in the log and in the row.
    const char* reason;
};

class ClothesFitRefusal : public ClothesFitTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ClothesFitRefusal, IsLoggedShownAndNothingIsPatched) {
    const Refusal& refusal = GetParam();
    refusal.change(game);
    // Taken after the change, so in the case of another mod's hook these bytes hold that hook, and
    // the comparison shows it was left alone.
    const std::vector<std::uint8_t> before = pose_routine_bytes();
    start_in_a_tshirt();
    frames(8);
    // Eight frames and one line: the refusal is remembered, not logged anew each frame.
    EXPECT_EQ(
        count_logged(std::string("clothes size and shoulder width can't run: ") + refusal.reason),
        1);
    EXPECT_EQ(fit_now(), std::string("off: ") + refusal.reason);
    EXPECT_EQ(pose_routine_bytes(), before);
    EXPECT_FALSE(logged(starting_with("clothes: pose hook in place")));
    game.run_frame();
    EXPECT_EQ(local(kFront), game_pose(kFront));
    EXPECT_NEAR(body(kBellyFat), kHerStagesBelly, 1e-5) << "the rest of the plug-in works on";
}

// Changing a single byte in either skeleton routine is enough to refuse. Both cases share one
// reason, as the text doesn't say which routine differed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClothesFitRefusal,
    ::testing::Values(
        Refusal{"AnotherModsHook", [](standin::Game& game) { game.hook_pose_routine_elsewhere(); },
                "the game's pose routine is hooked by another mod (Kindler's face/fit/bounce?)"},
        Refusal{"AnotherBuildsBoneLookup",
                [](standin::Game& game) { game.change_site_byte(standin::kBoneLookupOffset + 5); },
                "the game's skeleton routines aren't where 1.0.2.1 has them"},
        Refusal{
            "AnotherBuildsRefresh",
            [](standin::Game& game) { game.change_site_byte(standin::kPoseRefreshOffset + 15); },
            "the game's skeleton routines aren't where 1.0.2.1 has them"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ClothesFitTest, AThreadInsideThePoseRoutinesFirstBytesIsWaitedOutThreeTimes) {
    // Held before the start, so that the very first try to patch already meets the thread.
    game.hold_thread_in_pose_routine();
    const std::vector<std::uint8_t> before = pose_routine_bytes();
    start_in_a_tshirt();
    const std::string line =
        "clothes size and shoulder width can't run: a game thread stayed inside the pose routine";
    // A 5 second wait is 20 frames, so the tries fall in frames 1, 21, 41 and 61. Frame 59 is
    // still before the fourth, and two more frames reach it.
    host.run_frames(59, kFrame); // the first, and the 5 second waits of the next two
    EXPECT_FALSE(logged(line));
    EXPECT_EQ(fit_now(), "none at this stage") << "nothing fitted yet";
    host.run_frames(2, kFrame); // the fourth
    EXPECT_EQ(count_logged(line), 1);
    EXPECT_EQ(fit_now(), "off: a game thread stayed inside the pose routine");
    // Ten more seconds, time for two further tries if there were any.
    host.run_frames(40, kFrame);
    EXPECT_EQ(count_logged(line), 1) << "off until the game is restarted";
    EXPECT_EQ(pose_routine_bytes(), before);
    game.release_held_thread();
}

TEST_F(ClothesFitTest, AFaultWhilePosingSwitchesTheFitOffAndTheGamesPoseStands) {
    start_in_a_tshirt();
    frames(3);
    // Shows that the fit was working; without this the game's pose at the end would prove nothing.
    ASSERT_NE(local(kFront), game_pose(kFront));
    game.set_routine_faults(standin::Routine::pose_refresh, true);
    frames(4);
    // The routine works again from here on, so a fit that stays off does so because the fault was
    // remembered.
    game.set_routine_faults(standin::Routine::pose_refresh, false);
    EXPECT_EQ(count_logged("clothes: a fault while posing: clothes size and shoulder width are "
                           "off until restart"),
              1);
    EXPECT_EQ(fit_now(), "off after a fault (restart)");
    frames(2);
    EXPECT_EQ(local(kFront), game_pose(kFront));
    EXPECT_NEAR(body(kBellyFat), kHerStagesBelly, 1e-5) << "the bodies go on";
    // A fault in posing must cost only the fit, not the whole plug-in as a fault in another game
    // call would.
    EXPECT_FALSE(logged("a game call faulted: Ampleform is off until restart"));
}

TEST_F(ClothesFitTest, ACopyLoadedAgainAdoptsTheStubAndOnlySetsItsCallback) {
    start_in_a_tshirt();
    frames(3);
    const std::vector<std::uint8_t> patched = pose_routine_bytes();
    // Makes sure the snapshot really holds a patch, since the later comparisons with it would pass
    // on an untouched routine as well.
    ASSERT_NE(patched, std::vector<std::uint8_t>(std::begin(standin::kPoseRoutineStart),
                                                 std::end(standin::kPoseRoutineStart)));
    stop();
    frames(2); // the game's threads go through the stub, which passes straight on
    EXPECT_EQ(local(kFront), game_pose(kFront));
    EXPECT_EQ(pose_routine_bytes(), patched) << "the patch stays for the process";

    start();
    frames(3);
    // The log runs across both copies, so one line in total means the second copy placed no hook
    // of its own.
    EXPECT_EQ(count_logged(starting_with("clothes: pose hook in place")), 1) << "patched once";
    EXPECT_EQ(pose_routine_bytes(), patched);
    expect_near(local(kFront), fitted(kFront, 0.1f));
}

// What the marker may name instead of a stub of ours.
struct ForeignMarker {
    const char* what;
    // A function and not a string, because the image's address is known only once the game is set
    // up, after the cases are listed.
    std::function<std::string(const standin::Game&)> value;
};

class ClothesFitForeignMarker : public ClothesFitTest,
                                public ::testing::WithParamInterface<ForeignMarker> {};

TEST_P(ClothesFitForeignMarker, IsIgnoredLeftAsItIsAndANewStubIsMade) {
    const std::string named = GetParam().value(game);
    // Set before the start, so that the plug-in finds it when it looks for an earlier stub.
    SetEnvironmentVariableA(kPoseHookVariable, named.c_str());
    // The image's first bytes, the one place a case names that could be written.
    std::vector<std::byte> header(0xE0);
    std::memcpy(header.data(), game.image().at(0), header.size());
    start_in_a_tshirt();
    frames(3);
    EXPECT_EQ(count_logged(starting_with("clothes: pose hook in place (stub ")), 1);
    // An address that is readable but isn't a stub must not be written to, so setting a callback
    // there would show as a changed byte.
    EXPECT_EQ(std::memcmp(header.data(), game.image().at(0), header.size()), 0);
    char now[64] = {};
    GetEnvironmentVariableA(kPoseHookVariable, now, sizeof now);
    EXPECT_NE(std::string(now), named) << "the new stub is named";
    expect_near(local(kFront), fitted(kFront, 0.1f));
}

// Hex without "0x", the form in which the variable names an address. At most 16 digits, which fit
// with the terminator.
std::string hex_of(std::uintptr_t address) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(address));
    return text;
}

// Each case fails at a later point: text that is no hex number, an address in the lowest 64 KB,
// which Windows keeps unmapped, memory that would fault when read, and readable memory that lacks
// the marker.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClothesFitForeignMarker,
    ::testing::Values(
        ForeignMarker{"NoNumber", [](const standin::Game&) { return std::string("stub!"); }},
        ForeignMarker{"ALowAddress", [](const standin::Game&) { return std::string("ffff"); }},
        ForeignMarker{"MemoryNotCommitted",
                      [](const standin::Game& game) { return hex_of(game.address(0x10000)); }},
        ForeignMarker{"MemoryWithoutTheMarker",
                      [](const standin::Game& game) { return hex_of(game.address(0)); }}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
} // namespace ampleform::testing
