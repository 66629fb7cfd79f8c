// Ampleform.asi on the shoulders and arms of the played character in the
// stand-in game: the upper arm joints moved out and the shoulder's bones
// following, the arms turned out from the body, an arm kept off the hip as
// the game's animation swings it in and let back when it goes, and a body
// lacking the hip bones for it.
#include "arm_motion.h"
#include "plugin_game_fixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace ampleform::testing {
namespace {

using standin::ArmSwing;
using standin::Float3;

constexpr int kMax = 11; // stages added at High: "Max"
constexpr float kLeft = 1;
constexpr float kRight = -1;
constexpr float kDegreesPerRadian = 180 / std::numbers::pi_v<float>;

class ArmsTest : public GameTest {
  protected:
    // Lucia at Max with her body's fit values, in what she wears.
    void start_at_max(const std::string& fit, const standin::Outfit& outfit = {}) {
        data.write("presets/lucia_14.ini", "lucia.body.belly_fat=80\r\n" + fit);
        play_lucia(kHigh, kMax);
        game.dress(lucia, outfit);
        start();
    }
    standin::SkeletonView view() const { return game.skeleton(lucia); }
    Float3 local(const char* bone) const {
        const standin::SkeletonView skeleton = view();
        return skeleton.local(skeleton.bone(bone));
    }
    Float3 model(const char* bone) const {
        const standin::SkeletonView skeleton = view();
        return skeleton.model(skeleton.bone(bone));
    }
    // How far the upper arm is swung out from hanging in its clavicle's frame.
    float arm_angle(float side) const {
        const standin::SkeletonView skeleton = view();
        const Float3 d = standin::turn(skeleton.local_rotation(skeleton.bone(
                                           side > 0 ? "skel_l_upperarm" : "skel_r_upperarm")),
                                       {1, 0, 0});
        return std::atan2(d[0], side * d[2]) * kDegreesPerRadian;
    }
    void pose_arms(const ArmSwing& left, const ArmSwing& right = {}) {
        game.move(lucia, standin::arms_moved(view(), left, right));
    }
    static void expect_near(const Float3& actual, const Float3& expected, float within = 1e-6f) {
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(actual[i], expected[i], within) << i;
    }
};

TEST_F(ArmsTest, ShoulderWidthMovesTheUpperArmJointsOutAndTheShouldersBonesFollow) {
    start_at_max("lucia.fit.shoulder_w=3\r\n");
    frames(3);
    EXPECT_TRUE(logged(starting_with("clothes: Lucia stage Max: shoulder width 3.00 cm, arms out "
                                     "0.0 deg, arm gap off")));
    // 15 cm from the clavicle at rest, 18 now, the same way; the game's
    // refresh carries the arm with the joint.
    expect_near(local("skel_l_upperarm"), {0.18f, 0, 0});
    expect_near(local("skel_r_upperarm"), {0.18f, 0, 0});
    EXPECT_NEAR(model("skel_l_upperarm")[0], 0.23f, 1e-6f);
    EXPECT_NEAR(model("skel_r_upperarm")[0], -0.23f, 1e-6f);
    EXPECT_NEAR(model("skel_l_hand")[0], 0.23f, 1e-6f) << "hanging straight below";
    EXPECT_NEAR(arm_angle(kLeft), 0, 1e-4f) << "arms out 0: not turned";
    // The deltoid follows its clavicle by the whole width, the trapezius by 0.35 of it.
    expect_near(local("BM_L_DeltoidMid"), {0.17f, 0, 0.03f});
    expect_near(local("BM_R_Trapezius"), {-0.1105f, 0.05f, 0.48f});
    frames(2);
    expect_near(local("BM_L_DeltoidMid"), {0.17f, 0, 0.03f}); // each pose, not adding up
}

TEST_F(ArmsTest, ArmsOutTurnsAHangingArmAndTheGamesRefreshSeesIt) {
    start_at_max("lucia.fit.arms_out=10\r\n");
    frames(3);
    EXPECT_NEAR(arm_angle(kLeft), 24, 0.01f);
    EXPECT_NEAR(arm_angle(kRight), 24, 0.01f);
    const Float3 shoulder = model("skel_l_upperarm");
    const Float3 elbow = model("skel_l_forearm");
    const float out = std::sin(24 / kDegreesPerRadian) * 0.28f;
    const float down = std::cos(24 / kDegreesPerRadian) * 0.28f;
    expect_near(elbow, {shoulder[0] + out, shoulder[1], shoulder[2] - down}, 1e-5f);
    EXPECT_NEAR(model("skel_r_forearm")[0], model("skel_r_upperarm")[0] - out, 1e-5f);

    // Raised forward by the game's animation: no turn; already further out: as it is.
    pose_arms({.raise = 80}, {.out = 30});
    frames(2);
    EXPECT_NEAR(arm_angle(kLeft), 0, 1e-3f);
    EXPECT_NEAR(arm_angle(kRight), 30, 1e-3f);
}

// The arm's angle after each frame of the game's, and how long the frames
// took: each frame's poses happened within its span.
struct Observed {
    float angle;
    double since_previous; // seconds from the start of the frame before
};

constexpr char kGap4[] = "lucia.fit.arm_gap=4\r\nlucia.fit.arm_gap_no_muscle=4\r\n";

TEST_F(ArmsTest, AnArmSwingingIntoTheHipIsPushedOutFastAndLetBackSlowly) {
    start_at_max(kGap4);
    frames(3);
    auto now = [] { return std::chrono::steady_clock::now(); };
    auto previous_start = now();
    auto observe = [&](int count) {
        std::vector<Observed> seen;
        for (int i = 0; i < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const auto start = now();
            frames(1);
            seen.push_back(
                {arm_angle(kLeft), std::chrono::duration<double>(now() - previous_start).count()});
            previous_start = start;
        }
        return seen;
    };
    // A push eases at most 140 degrees a second out and 60 back, but starts
    // afresh after a quarter of a second without a pose.
    auto expect_eased = [](const std::vector<Observed>& seen, float before) {
        for (const Observed& at : seen) {
            if (at.since_previous < 0.25) {
                EXPECT_LE(at.angle - before, 140 * at.since_previous + 1e-3);
                EXPECT_GE(at.angle - before, -60 * at.since_previous - 1e-3);
            }
            EXPECT_LE(at.angle, 56.5f + 1e-3f) << "never more than 55 degrees asked";
            before = at.angle;
        }
    };

    // Hanging straight beside the hip: turned just clear of it.
    const float hanging = observe(30).back().angle;
    EXPECT_GT(hanging, 5);
    // Swung in, the forearm across the hip: pushed out further, no faster
    // than the push eases.
    pose_arms({.out = -20, .elbow = 40});
    const std::vector<Observed> swung_in = observe(60);
    expect_eased(swung_in, hanging);
    const float pushed = swung_in.back().angle;
    EXPECT_GT(pushed, hanging + 5);
    // Raised forward, off the hip: let back to where the game has it.
    pose_arms({.raise = 80});
    const std::vector<Observed> raised = observe(150);
    expect_eased(raised, pushed);
    EXPECT_NEAR(raised.back().angle, 0, 1e-3f);
    const auto took = std::find_if(raised.begin(), raised.end(),
                                   [](const Observed& at) { return at.angle < 1e-3f; });
    double seconds = 0;
    for (auto at = raised.begin(); at != took; ++at)
        seconds += at->since_previous;
    EXPECT_GT(seconds, (pushed - 1.5f) / 60 * 0.9) << "let back slowly";
}

// The game's own animation: hanging, swinging in against the hips and back,
// raised forward and lowered, a frame every 50 ms of it.
//
// The two sides are the same only within rounding: the right arm's frames
// turn the other way round, so its sums round apart from the left's, and a
// forearm sample right at the edge of the hip's reach may count on one side
// only. The push's easing hides that while frames come steadily; a frame
// that comes late, as on a busy machine, lets the push jump to its target
// and shows it, by thousandths of a degree.
constexpr float kSidesApart = 0.05f;
TEST_F(ArmsTest, ThroughTheGamesAnimationTheArmKeepsOffTheHip) {
    start_at_max(kGap4);
    frames(3);
    int swung_in = 0;
    for (int frame = 0; frame < 120; ++frame) {
        const ArmSwing swing = standin::arm_swing_at(0.05f * static_cast<float>(frame));
        pose_arms(swing, swing);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        frames(1);
        const float angle = arm_angle(kLeft);
        EXPECT_LE(angle, 56.5f + 1e-3f) << frame;
        EXPECT_NEAR(arm_angle(kRight), angle, kSidesApart) << "the right arm the same" << frame;
        if (swing.out < -5) {
            ++swung_in;
            EXPECT_GT(angle, 5) << "swung in, still clear of the hip: " << frame;
        }
    }
    EXPECT_GT(swung_in, 20);
}

TEST_F(ArmsTest, HoweverWideTheGapTheArmIsNotAskedPast55Degrees) {
    start_at_max("lucia.fit.arm_gap=15\r\nlucia.fit.arm_gap_no_muscle=15\r\n");
    pose_arms({.elbow = 65});
    frames(10);
    EXPECT_NEAR(arm_angle(kLeft), 56.5f, 0.01f);
}

TEST_F(ArmsTest, ABodyLackingAHipBoneIsToldOnceAndThatSideIsNotPushed) {
    data.write("presets/lucia_14.ini", std::string("lucia.body.belly_fat=80\r\n") + kGap4);
    play_lucia(kHigh, kMax);
    const standin::PedId twin =
        game.add_ped({standin::kLuciaModelHash, standin::BodyOf::lucia, kHigh});
    standin::Outfit without_knee;
    without_knee.body_lacks = {"MH_R_Knee"};
    for (const standin::PedId ped : {lucia, twin})
        game.dress(ped, without_knee);
    start();
    pose_arms({.out = -20}, {.out = -20});
    frames(20); // a rebuild every 3 seconds
    EXPECT_TRUE(logged(containing("(2 skeletons, ")));
    EXPECT_EQ(count_logged(starting_with("arms off the hips: ")), 1);
    EXPECT_TRUE(logged("arms off the hips: Lucia's skeleton has not all the bones for it"));
    EXPECT_GT(arm_angle(kLeft), 0) << "the left side has all its bones";
    EXPECT_NEAR(arm_angle(kRight), -20, 1e-3f);
}

} // namespace
} // namespace ampleform::testing
