// The belly's spring and its follow bones, as the pose hook runs them on
// every pose: the time steps the spring takes from the frame times, what
// keeps it bounded and brings it back to rest, and how a follow bone takes
// its share of the swing in its parent's frame.
#include "clothes/belly_swing.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace ampleform {
namespace {

constexpr float kFrequency = 3.0f; // the defaults
constexpr float kDamping = 0.3f;
constexpr std::int64_t kStart = 5'000'000; // microseconds
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

BellyTargets both_at(const Vec3& at) {
    return {{at, at}, {true, true}};
}

// A spring advanced by frames of the clock, its body's targets given by the test.
struct Spring {
    FitState state{};
    std::int64_t now = kStart;
    float amount = 1.0f;
    float frequency = kFrequency;
    float damping = kDamping;

    void advance(const BellyTargets& targets, float seconds) {
        now += static_cast<std::int64_t>(std::llround(seconds * 1e6));
        belly_spring(state, targets, amount, frequency, damping, now);
    }
    void at(const Vec3& where, float seconds) { advance(both_at(where), seconds); }
    const BellyPointState& point(BellyPoint which) { return state.point(which); }
    float swing(BellyPoint which) { return length(point(which).displacement); }
    float largest_swing() { return std::fmax(swing(BellyPoint::upper), swing(BellyPoint::lower)); }
};

// Where the upper point goes from rest at the origin towards target in
// substeps of h, stepped as a damped spring is.
Vec3 reference_upper(const Vec3& target, int substeps, float h) {
    const float omega = kFrequency * 2 * std::numbers::pi_v<float> * 1.2f;
    Vec3 position{};
    Vec3 velocity{};
    for (int i = 0; i < substeps; ++i) {
        velocity = velocity +
                   ((target - position) * (omega * omega) - velocity * (2 * kDamping * omega)) * h;
        position = position + velocity * h;
    }
    return position;
}

struct StepCase {
    const char* what;
    float previous_step; // 0: none
    float frame;
    float step;
    int substeps;
};

TEST(BellySpring, FrameTimesGiveStepsAndSubsteps) {
    const StepCase cases[] = {
        {"a 30 ms frame: 8 substeps of 3.75 ms", 0, 0.030f, 0.030f, 8},
        {"a 100 ms frame: 1/15 s at most, in 16 substeps", 0, 0.1f, 1.0f / 15, 16},
        {"40 ms after 30: eased a fifth of the way", 0.030f, 0.040f, 0.032f, 8},
        {"20 ms after 30: eased too", 0.030f, 0.020f, 0.028f, 7},
        {"70 ms after 30: beyond twice, taken as it is", 0.030f, 0.070f, 1.0f / 15, 16},
        {"a 5 ms frame after 30: beyond half, taken as it is", 0.030f, 0.005f, 0.005f, 2},
    };
    const Vec3 target{0.02f, 0, -0.01f};
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.what);
        Spring spring;
        spring.at({}, 0); // at rest where the body is
        spring.state.belly_step = c.previous_step;
        spring.at(target, c.frame);
        EXPECT_FLOAT_EQ(spring.state.belly_step, c.step);
        const Vec3 expected = reference_upper(target, c.substeps, c.step / c.substeps);
        const Vec3 got = spring.point(BellyPoint::upper).position;
        EXPECT_NEAR(got.x, expected.x, 1e-7);
        EXPECT_NEAR(got.z, expected.z, 1e-7);
    }
}

TEST(BellySpring, PosesWithinTwoMillisecondsAdvanceItOnce) {
    Spring spring;
    spring.at({}, 0);
    spring.at({0.05f, 0, 0}, 0.016f);
    const FitState after = spring.state;
    spring.at({0.1f, 0, 0}, 0.0015f);
    EXPECT_EQ(std::memcmp(&after, &spring.state, sizeof after), 0);
}

// The body moving, then something happening to it: where the spring is after.
struct RestartCase {
    const char* what;
    BellyTargets targets;
    float frame;
    bool moving; // the points still follow a body
};

TEST(BellySpring, APauseABackwardClockAJumpOrALostBodyStartsItAgainAtRest) {
    const Vec3 walked{0.04f, 0.01f, 0.02f};
    const RestartCase cases[] = {
        {"a pause of 0.3 s", both_at(walked), 0.3f, true},
        {"the clock going back", both_at(walked), -0.02f, true},
        {"a jump of 35 cm", both_at(walked + Vec3{0.35f, 0, 0}), 0.016f, true},
        {"a target not finite", both_at({kNaN, 0, 0}), 0.016f, false},
        {"no target", {{walked, walked}, {false, false}}, 0.016f, false},
    };
    for (const RestartCase& c : cases) {
        SCOPED_TRACE(c.what);
        Spring spring;
        spring.at({}, 0);
        for (int i = 1; i <= 4; ++i)
            spring.at(walked * (0.25f * i), 0.016f);
        ASSERT_GT(spring.largest_swing(), 0.001f) << "the belly swings as the body moves";
        spring.advance(c.targets, c.frame);
        for (const BellyPoint which : {BellyPoint::upper, BellyPoint::lower}) {
            EXPECT_EQ(spring.point(which).displacement, (Vec3{}));
            EXPECT_EQ(spring.point(which).moving, c.moving);
            if (c.moving) {
                EXPECT_EQ(spring.point(which).velocity, (Vec3{})) << "at rest";
            }
        }
        spring.at(walked, 0.016f);
        EXPECT_TRUE(spring.point(BellyPoint::lower).moving) << "the next good target starts it";
        EXPECT_EQ(spring.swing(BellyPoint::lower), 0) << "at rest where the body is";
    }
}

// A long walk with every kind of frame: the swing stays within its soft
// limit, and once the body stands still it goes back to nothing where the
// body is.
TEST(BellySpring, StaysBoundedOverALongRunAndSettlesWhereTheBodyStands) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> frame_time(0.008f, 0.25f);
    std::uniform_int_distribution<int> event(0, 39);
    std::uniform_real_distribution<float> place(-5, 5);
    Spring spring;
    spring.amount = 1.5f;
    Vec3 base{};
    Vec3 body{};
    float walked = 0;
    for (int frame = 0; frame < 5000; ++frame) {
        float seconds = frame_time(random);
        switch (event(random)) {
        case 0:
            seconds = 0; // paused: the same time again
            break;
        case 1:
            base = {place(random), place(random), 0}; // a teleport
            break;
        case 2:
            spring.at({kNaN, 0, std::numeric_limits<float>::infinity()}, seconds);
            continue;
        default:
            break;
        }
        // Walking to and fro, bobbing at each step.
        walked += seconds;
        body = base + Vec3{2 * std::sin(walked * 0.7f), 0.3f * std::sin(walked * 2),
                           0.04f * std::sin(walked * 11)};
        spring.at(body, seconds);
        for (const BellyPoint which : {BellyPoint::upper, BellyPoint::lower}) {
            ASSERT_TRUE(is_finite(spring.point(which).displacement)) << frame;
            ASSERT_LE(spring.swing(which), kBellySoftLimit * spring.amount + 1e-6f) << frame;
        }
    }
    for (int frame = 0; frame < 300; ++frame)
        spring.at(body, 0.016f);
    for (const BellyPoint which : {BellyPoint::upper, BellyPoint::lower}) {
        EXPECT_LT(spring.swing(which), 1e-5f);
        EXPECT_LT(length(spring.point(which).position - body), 1e-5f) << "no drift";
    }
}

// The time after the body stops until the swing stays under a millimetre.
float ringing_time(float frequency, float damping) {
    Spring spring;
    spring.frequency = frequency;
    spring.damping = damping;
    spring.at({}, 0);
    for (int i = 1; i <= 10; ++i)
        spring.at({0.02f * i, 0, 0}, 0.016f);
    float last_swinging = 0;
    for (int i = 1; i <= 500; ++i) {
        spring.at({0.2f, 0, 0}, 0.016f);
        if (spring.largest_swing() >= 0.001f)
            last_swinging = 0.016f * i;
    }
    return last_swinging;
}

TEST(BellySpring, ASofterLessSettledBellySwingsOnLonger) {
    const float defaults = ringing_time(3.0f, 0.3f);
    EXPECT_GT(defaults, 0.1f);
    EXPECT_GT(ringing_time(1.8f, 0.1f), 2 * defaults);
}

// A pose of five bones: the body's root, the two stomach bones under it, a
// follow bone's parent and the follow bone; each bone's slot is its index.
class BellyStepTest : public ::testing::Test {
  protected:
    enum Bone : std::int32_t { root, stomach, stomach_low, parent, follower, bones };

    BellyStepTest() {
        for (GameTransform& transform : buffer) {
            transform = {};
            transform.rotation[3] = 1;
            transform.scale[0] = transform.scale[1] = transform.scale[2] = 1;
        }
        for (std::int16_t i = 0; i < bones; ++i)
            slots[static_cast<std::size_t>(i)] = i;
        record.begin(0x1000, 1, bones);
        record.belly_amount = 1;
        record.spring_frequency = kFrequency;
        record.damping_ratio = kDamping;
        record.belly_bones = {stomach, stomach_low, root, root};
        record.state = &state;
        set_translation(local(follower), kPosed);
        set_translation(model(root), {0, 0, 1});
    }

    PoseView view() {
        return {buffer.data(), slots.data(), static_cast<std::uint32_t>(bones), bones};
    }
    GameTransform& local(std::int32_t bone) { return buffer[static_cast<std::size_t>(bone)]; }
    GameTransform& model(std::int32_t bone) {
        return buffer[static_cast<std::size_t>(bones + 1 + bone)];
    }
    void follow(std::int32_t bone, std::int32_t of, float weight, float blend) {
        BellyFollowEntry& entry =
            record.belly_follow[static_cast<std::size_t>(record.belly_follow_count++)];
        entry = {};
        entry.bone = bone;
        entry.parent = of;
        entry.weight = weight;
        entry.blend = blend;
    }
    // A pose with the spring holding these displacements: the pose comes
    // within its least step, so the spring does not move.
    bool step_with(const Vec3& upper, const Vec3& lower) {
        state.belly_stamp_us = kStart;
        state.point(BellyPoint::upper).displacement = upper;
        state.point(BellyPoint::lower).displacement = lower;
        return belly_step(record, view(), state, kStart + 1000, swing);
    }
    Vec3 follower_at() { return translation_of(local(follower)); }

    static constexpr Vec3 kPosed{0.01f, 0.12f, 0.03f};
    std::array<GameTransform, 2 * bones + 1> buffer{};
    std::array<std::int16_t, bones> slots{};
    FitRecord record{};
    FitState state{};
    std::atomic<float> swing{0};
};

TEST_F(BellyStepTest, AFollowBoneTakesItsShareOfTheSwingInItsParentsFrame) {
    // The parent turned a quarter about z and scaled: the bone's move in
    // model space is still its share of the swing.
    const float half = std::sqrt(0.5f);
    set_rotation(model(parent), {0, 0, half, half});
    set_scale(model(parent), {2, 0.5f, 1});
    follow(follower, parent, 0.5f, 0.25f);
    const Vec3 upper{0.02f, 0, 0.004f};
    const Vec3 lower{0, 0.04f, 0};
    ASSERT_TRUE(step_with(upper, lower));
    const Vec3 share = (lower * 0.25f + upper * 0.75f) * 0.5f;
    const Vec3 moved_in_model =
        rotate(rotation_of(model(parent)), scaled(follower_at() - kPosed, scale_of(model(parent))));
    EXPECT_NEAR(moved_in_model.x, share.x, 1e-7);
    EXPECT_NEAR(moved_in_model.y, share.y, 1e-7);
    EXPECT_NEAR(moved_in_model.z, share.z, 1e-7);
    const BellyFollowEntry& entry = record.belly_follow[0];
    EXPECT_TRUE(entry.written);
    EXPECT_EQ(entry.saved_translation, kPosed);
    EXPECT_EQ(entry.written_translation, follower_at());
    EXPECT_FLOAT_EQ(swing.load(), length(lower)) << "the larger swing";
}

TEST_F(BellyStepTest, AParentScaledToNothingOnAnAxisKeepsTheBoneStillOnIt) {
    set_scale(model(parent), {1, 0.04f, -0.05f});
    follow(follower, parent, 1, 0);
    ASSERT_TRUE(step_with({0.01f, 0.02f, 0.03f}, {}));
    EXPECT_FLOAT_EQ(follower_at().x, kPosed.x + 0.01f);
    EXPECT_EQ(follower_at().y, kPosed.y);
    EXPECT_EQ(follower_at().z, kPosed.z);
}

TEST_F(BellyStepTest, AMoveTooFarOrNotFiniteIsNotWrittenAndBonesWithoutTransformsAreLeft) {
    set_scale(model(parent), {0.1f, 1, 1}); // 4 cm of swing is 40 cm in its frame
    follow(follower, parent, 1, 0);
    follow(stomach, parent, 1, 0);
    follow(follower, bones, 1, 0); // a parent past the bones
    slots[stomach] = -1;
    EXPECT_FALSE(step_with({0.04f, 0, 0}, {}));
    EXPECT_EQ(follower_at(), kPosed);
    EXPECT_FALSE(record.belly_follow[0].written);
    set_translation(local(follower), {kNaN, 0, 0});
    EXPECT_FALSE(step_with({0.001f, 0, 0}, {}));
    EXPECT_FALSE(record.belly_follow[0].written);
}

TEST_F(BellyStepTest, TheSwingCounterKeepsTheLargest) {
    follow(follower, parent, 1, 0);
    step_with({0.03f, 0, 0}, {0, 0.01f, 0});
    step_with({0.01f, 0, 0}, {});
    EXPECT_FLOAT_EQ(swing.load(), 0.03f);
}

TEST_F(BellyStepTest, ABoneTheGameLeftAsWrittenGetsItsOwnBackAndARecomputedOneIsKept) {
    follow(follower, parent, 1, 0);
    follow(stomach, root, 1, 0);
    set_translation(local(stomach), {0, 0.1f, 0});
    ASSERT_TRUE(step_with({0.01f, 0, 0}, {}));
    // The game poses the stomach anew and leaves the follower as written.
    set_translation(local(stomach), {0, 0.11f, 0});
    belly_restore(record, view());
    EXPECT_EQ(follower_at(), kPosed);
    EXPECT_EQ(translation_of(local(stomach)), (Vec3{0, 0.11f, 0}));
    // Stepped again from there: the swing does not add up over poses.
    ASSERT_TRUE(step_with({0.01f, 0, 0}, {}));
    EXPECT_FLOAT_EQ(follower_at().x, kPosed.x + 0.01f);
}

// The two points' targets: where the stomach bones are in model space.
TEST_F(BellyStepTest, ThePointsFollowTheStomachBonesInModelSpace) {
    follow(follower, parent, 1, 0);
    set_translation(local(stomach), {0, 0.1f, 0.2f});
    set_translation(local(stomach_low), {0, 0.12f, 0});
    set_scale(model(root), {1, 1, 2});
    belly_step(record, view(), state, kStart, swing);
    EXPECT_EQ(state.point(BellyPoint::upper).position, (Vec3{0, 0.1f, 1.4f}));
    EXPECT_EQ(state.point(BellyPoint::lower).position, (Vec3{0, 0.12f, 1}));
    slots[stomach_low] = -1;
    belly_step(record, view(), state, kStart + 16000, swing);
    EXPECT_FALSE(state.point(BellyPoint::lower).moving);
    EXPECT_TRUE(state.point(BellyPoint::upper).moving);
}

} // namespace
} // namespace ampleform
