// Lucia's belly in the stand-in game, at the pace the game plays: it swings
// as she walks, settles once she stands, starts again at rest after a jump,
// and stays as the game poses it with Belly Physics off.
#include "plugin_game_fixture.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace ampleform::testing {
namespace {

using standin::Float3;

constexpr int kHigh5 = 10; // stages added at High: "High 5", 0.9 of the way to Max
constexpr const char* kLowBelly = "BM_Stomach_low";
constexpr float kWalkingSpeed = 1.4f; // metres a second
constexpr float kFrameSeconds = 0.016f;

Float3 minus(const Float3& a, const Float3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
float length(const Float3& a) {
    return std::hypot(a[0], a[1], a[2]);
}

class BellyTest : public GameTest {
  protected:
    // Lucia at High 5 in a t-shirt, her body at Max swinging its belly fully.
    void start_her() {
        data.write("presets/lucia_14.ini",
                   "lucia.body.belly_fat=80\r\nlucia.physics.belly=100\r\n");
        data.write("garments.ini", "size.p_lucia_tshirt_fb1_005=10\r\n");
        play_lucia(kHigh, kHigh5);
        game.dress(lucia, standin::outfit_of({standin::tshirt()}));
        start();
    }
    // A frame of the game as it plays: the belly's spring keeps the clock.
    void paced_frame() {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        frames(1);
    }
    // She stands where she is carried to, for that many frames.
    void stand(const Float3& at, int count) {
        game.move(lucia, {at, {}});
        for (int i = 0; i < count; ++i)
            paced_frame();
    }
    // She walks on from where she is for that many frames, her body bobbing
    // at each step; calls seen after each.
    template <typename Seen>
    void walk(int count, Seen seen) {
        for (int i = 0; i < count; ++i) {
            walked_ += kWalkingSpeed * kFrameSeconds;
            place_ = {0, walked_, 0.03f * std::sin(walked_ * 8)};
            game.move(lucia, {place_, {}});
            paced_frame();
            seen();
        }
    }

    // How far the fit has the bone from where the game posed it.
    Float3 fit_offset(const char* bone) const {
        const standin::SkeletonView view = game.skeleton(lucia);
        const int index = view.bone(bone);
        return minus(view.local(index), view.posed_at(index, drive()));
    }
    float drive() const { return game.ped_body_value(lucia, kBellyFat).value(); }

    float walked_ = 0;
    Float3 place_{};
};

TEST_F(BellyTest, HerBellySwingsAsSheWalksSettlesWhenSheStandsAndRestartsAfterAJump) {
    start_her();
    stand({}, 20);
    ASSERT_TRUE(logged(starting_with("clothes: Lucia stage High 5: shoulder width 0.00 cm, arms "
                                     "out 0.0 deg, arm gap off, belly physics 90%, top ")));
    const Float3 at_rest = fit_offset(kLowBelly);
    const standin::SkeletonView view = game.skeleton(lucia);
    const int low = view.bone(kLowBelly);
    const int pelvis = view.bone("SKEL_Pelvis");
    const Float3 gap_at_rest = minus(view.model(low), view.model(pelvis));

    float largest = 0;
    walk(60, [&] {
        const Float3 swing = minus(fit_offset(kLowBelly), at_rest);
        if (length(swing) <= largest)
            return;
        largest = length(swing);
        // The game's refresh worked the swing into the model space: the
        // bone moved off its parent by the swing at the parent's scale.
        const standin::SkeletonView now = game.skeleton(lucia);
        const Float3 gap = minus(minus(now.model(low), now.model(pelvis)), gap_at_rest);
        const float pelvis_scale = 1 + standin::kBoneGrowth * drive() / 2;
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(gap[i], swing[i] * pelvis_scale, 1e-5) << i;
    });
    EXPECT_GT(largest, 0.005f) << "her belly lags behind as she walks";
    EXPECT_LT(largest, 0.06f * 0.9f) << "within its limit";
    const Float3 front_swing = minus(fit_offset("BM_Stomach"), at_rest);
    EXPECT_GT(length(front_swing), 0) << "the stomach follows too";

    stand(place_, 150);
    EXPECT_LT(length(minus(fit_offset(kLowBelly), at_rest)), 1e-4f) << "settled where she stands";

    walk(15, [] {});
    ASSERT_GT(length(minus(fit_offset(kLowBelly), at_rest)), 0.001f);
    stand({place_[0] + 5, place_[1], place_[2]}, 1);
    EXPECT_LT(length(minus(fit_offset(kLowBelly), at_rest)), 1e-5f) << "at rest after the jump";
}

TEST_F(BellyTest, WithBellyPhysicsOffHerBellyStaysAsTheGamePosesItWhileHerClothesAreFitted) {
    start_her();
    ASSERT_TRUE(host.flip(kMain, "Belly Physics", false));
    stand({}, 20);
    ASSERT_TRUE(logged(starting_with("clothes: Lucia stage High 5: shoulder width 0.00 cm, arms "
                                     "out 0.0 deg, arm gap off, belly physics 0%, top ")));
    EXPECT_GT(length(fit_offset("GM_U01_C_Spine1_CF")), 0.001f) << "her top is fitted";
    const Float3 low = fit_offset(kLowBelly);
    const Float3 front = fit_offset("BM_Stomach");
    walk(40, [&] {
        EXPECT_EQ(fit_offset(kLowBelly), low);
        EXPECT_EQ(fit_offset("BM_Stomach"), front);
    });
}

} // namespace
} // namespace ampleform::testing
