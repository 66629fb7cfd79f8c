// The pose hook's work on a widened shoulder: the upper arm's joint moved
// out and the arm turned by the arm step, and the shoulder's other bones
// following the clavicle in the move step.
#include "clothes/arm_step.h"
#include "clothes/move_step.h"
#include "clothes/shoulder_follow.h"
#include "hip_scene.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace ampleform {
namespace {

using testing::about;
using testing::kRadiansPerDegree;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// The left upper arm hanging straight down in its clavicle's frame.
const Quat kHanging = about({0, 1, 0}, -90);

// Measures the arm's swing in the clavicle's x-z plane, from its x axis: 0 when that axis points
// along z, as kHanging does, and 90 when it points along x. The y part is left out, and there is
// no factor for the side, so the result suits only a left arm.
float arm_angle_of(const GameTransform& upper_arm) {
    const Vec3 d = rotate(rotation_of(upper_arm), {1, 0, 0});
    return std::atan2(d.x, d.z) / kRadiansPerDegree;
}

// Hands out one static record that is begun afresh on each call, so a reference from an earlier
// call shows the newest values. Ask for a record once per case and do not hold two at a time. The
// angle comes in as degrees and is stored in radians; the width is passed on as it is.
FitRecord& record_with(float arms_out_degrees, float width, FitState* state) {
    static FitRecord record;
    record.begin(0x1000, 1, 8);
    record.arms_out = arms_out_degrees * kRadiansPerDegree;
    record.shoulder_width = width;
    record.state = state;
    return record;
}

// The rest translation is the one thing that varies: the widened joint is worked out from it, not
// from where the pose has put the bone.
FitEntry left_arm(const Vec3& rest) {
    FitEntry entry = make_move_entry(0, 0, 0.1f, false, rest, {1, 1, 1});
    entry.arm = true;
    entry.side = 1;
    entry.forearm = 1;
    return entry;
}

GameTransform posed(const Quat& rotation, const Vec3& translation) {
    GameTransform transform{};
    set_rotation(transform, rotation);
    set_translation(transform, translation);
    set_scale(transform, {1, 1, 1});
    return transform;
}

struct StepCase {
    const char* what;
    // In degrees, like the two angles below; record_with converts it to radians.
    float arms_out;
    float width;
    bool push_active;
    // In degrees; -90 stands for no push. It counts only when push_active is set, which the case
    // of 30 without a push pins down.
    float least_angle;
    bool has_forearm;
    Vec3 rest;
    float angle_after; // NaN: not turned
    Vec3 translation_after;
};

TEST(ArmStep, TurnsAndWidensAsTheRecordSays) {
    // Differs from the rest of each case, so a joint that was written can be told from one left
    // alone. The first case shows the sum: a rest of (0.09, 0.12, 0) is 0.15 m long, 0.03 m more
    // makes 0.18 m, a factor of 1.2, hence (0.108, 0.144, 0).
    const Vec3 game_put{0.1f, 0.1f, 0.1f};
    const StepCase cases[] = {
        {"0.03 m on a 0.15 m joint: 0.18 m the same way",
         0,
         0.03f,
         false,
         -90,
         true,
         {0.09f, 0.12f, 0},
         kNan,
         {0.108f, 0.144f, 0}},
        {"arms out 10", 10, 0, false, -90, true, {0.15f, 0, 0}, 24, game_put},
        {"arms out and wider", 10, 0.03f, false, -90, true, {0.15f, 0, 0}, 24, {0.18f, 0, 0}},
        {"the push's least angle", 0, 0, true, 30, true, {0.15f, 0, 0}, 31.5f, game_put},
        {"a least angle with the push not run this pose",
         0,
         0,
         false,
         30,
         true,
         {0.15f, 0, 0},
         kNan,
         game_put},
        {"no forearm: not turned, still wider",
         10,
         0.03f,
         false,
         -90,
         false,
         {0.15f, 0, 0},
         kNan,
         {0.18f, 0, 0}},
        {"a joint shorter than 1 cm stays",
         0,
         0.03f,
         false,
         -90,
         true,
         {0.005f, 0, 0},
         kNan,
         game_put},
        {"a rest that is not finite stays",
         0,
         0.03f,
         false,
         -90,
         true,
         {kNan, 0, 0},
         kNan,
         game_put},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.what);
        FitState state{};
        // The left arm has to read the first of the two values: with 30 there and the push running
        // it ends at 31.5, while the second stays at no push.
        state.least_angle = {c.least_angle, -90};
        const FitRecord& record = record_with(c.arms_out, c.width, &state);
        GameTransform upper_arm = posed(kHanging, game_put);
        // An unrotated forearm means a straight elbow, so no bend reduces the turn from arms out.
        const GameTransform forearm = posed({}, {0.28f, 0, 0});
        FitCounters counters;
        FitEntry arm = left_arm(c.rest);
        const bool changed = arm_step(record, arm, upper_arm, c.has_forearm ? &forearm : nullptr,
                                      c.push_active, counters);
        // NaN compares unequal even to itself, so the marker has to be tested with isnan.
        const bool turned = !std::isnan(c.angle_after);
        EXPECT_EQ(counters.turned.load(), turned ? 1u : 0u);
        if (turned) {
            EXPECT_NEAR(arm_angle_of(upper_arm), c.angle_after, 0.01f);
        } else {
            // Compared exactly, because an arm that is not turned must keep its rotation
            // untouched, not merely come close to it.
            EXPECT_EQ(rotation_of(upper_arm), kHanging);
        }
        const Vec3 at = translation_of(upper_arm);
        EXPECT_NEAR(at.x, c.translation_after.x, 1e-6f);
        EXPECT_NEAR(at.y, c.translation_after.y, 1e-6f);
        EXPECT_NEAR(at.z, c.translation_after.z, 1e-6f);
        // Either write alone makes the step report a change: the case without a forearm is widened
        // but not turned, and the push case is turned but not moved.
        EXPECT_EQ(changed, turned || !(at == game_put));
        // What the step found and wrote, for a fault later in the pose to put back.
        EXPECT_EQ(arm.rotation_written, turned);
        if (turned) {
            EXPECT_EQ(arm.source_rotation, kHanging);
            EXPECT_EQ(arm.written_rotation, rotation_of(upper_arm));
        }
        // Comparing with game_put is enough to detect a write, as no widened joint in the table
        // lands on it.
        EXPECT_EQ(arm.translation_written, !(at == game_put));
        if (arm.translation_written) {
            EXPECT_EQ(arm.source_translation, game_put);
            EXPECT_EQ(arm.written_translation, at);
        }
    }
}

// The second call gets the transform as the first one left it. It must report no change and also
// clear rotation_written, or a later put-back would act on a write that the second step never
// made. The width is 0, so only the turn is in play.
TEST(ArmStep, APoseSteppedTwiceIsTurnedOnce) {
    FitState state{};
    state.least_angle = {-90, -90};
    const FitRecord& record = record_with(10, 0, &state);
    GameTransform upper_arm = posed(kHanging, {0.15f, 0, 0});
    const GameTransform forearm = posed({}, {0.28f, 0, 0});
    FitCounters counters;
    FitEntry arm = left_arm({0.15f, 0, 0});
    EXPECT_TRUE(arm_step(record, arm, upper_arm, &forearm, false, counters));
    EXPECT_FALSE(arm_step(record, arm, upper_arm, &forearm, false, counters));
    EXPECT_FALSE(arm.rotation_written) << "nothing of the second step to put back";
    EXPECT_NEAR(arm_angle_of(upper_arm), 24, 0.01f);
    // The counter runs across both calls, so 1 means that the second added nothing.
    EXPECT_EQ(counters.turned.load(), 1u);
}

// Bone 0: the follow's parent, bone 1: its clavicle, bone 2: the follower.
struct FollowCase {
    const char* what;
    // In metres, multiplied by follow to give the length of the move.
    float width;
    float follow;
    Quat clavicle;
    Quat parent;
    Vec3 parent_scale;
    Vec3 offset;
};

// The expected offset is the clavicle's x axis times width and follow, brought into the parent's
// frame and divided by the parent's scale. With width 0.03 and follow 1, a clavicle turned a
// quarter about z gives 0.03 along y under an unturned parent; a parent scaled by 2 on x turns
// 0.03 along x into 0.015.
TEST(ShoulderFollow, MovesAlongTheClavicleInTheParentsFrame) {
    const Quat quarter_z = about({0, 0, 1}, 90);
    const FollowCase cases[] = {
        {"parent unturned: along the clavicle", 0.03f, 1, quarter_z, {}, {1, 1, 1}, {0, 0.03f, 0}},
        {"turned with the clavicle: along its own x",
         0.03f,
         0.5f,
         quarter_z,
         quarter_z,
         {1, 1, 1},
         {0.015f, 0, 0}},
        {"a scaled parent scales it back", 0.03f, 1, {}, {}, {2, 1, 1}, {0.015f, 0, 0}},
        {"a parent scaled to nothing gives nothing on that axis",
         0.03f,
         1,
         {},
         {},
         {0.04f, 1, 1},
         {0, 0, 0}},
        {"a follow of 30 cm or more on an axis is dropped", 0.3f, 1, {}, {}, {1, 1, 1}, {0, 0, 0}},
        {"a clavicle that is not finite", 0.03f, 1, {kNan, 0, 0, 1}, {}, {1, 1, 1}, {0, 0, 0}},
        {"no shoulder width", 0, 1, {}, {}, {1, 1, 1}, {0, 0, 0}},
        {"no follow", 0.03f, 0, {}, {}, {1, 1, 1}, {0, 0, 0}},
    };
    for (const FollowCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing::FakePose pose(3);
        // The parent and the clavicle sit at different places on purpose: only their rotations and
        // the parent's scale enter the expected offsets.
        pose.place(0, c.parent, {0, 0, 0.4f}, c.parent_scale);
        pose.place(1, c.clavicle, {0.05f, 0, 0.45f});
        // The follow needs no FitState, so the record's state may be null here.
        const FitRecord& record = record_with(0, c.width, nullptr);
        FitEntry entry = make_move_entry(2, 0, 0.1f, true, {0.1f, 0, 0}, {1, 1, 1});
        entry.follow = c.follow;
        entry.follow_parent = 0;
        entry.follow_clavicle = 1;
        // Built anew for each case because the directions it works out belong to one pose.
        const Vec3 offset = ShoulderFollows(record, pose.view()).of(entry);
        EXPECT_NEAR(offset.x, c.offset.x, 1e-6f);
        EXPECT_NEAR(offset.y, c.offset.y, 1e-6f);
        EXPECT_NEAR(offset.z, c.offset.z, 1e-6f);
    }
}

// A pose's followers share one worked-out direction for each clavicle: each
// bone still follows its own, in any order and with more clavicles than the
// two sides', and a clavicle the pose lacks gives its followers nothing.
TEST(ShoulderFollow, EachFollowerOfAPoseFollowsItsOwnClavicle) {
    // Bone 0: the parent; 1, 2 and 3: clavicles along y, x and z; 4: one the
    // pose lacks; 5: the followers' bone.
    testing::FakePose pose(6);
    // A quarter turn about z takes the clavicle's x axis to y; the turn of -90 about y for bone 3
    // takes it to z.
    pose.place(1, about({0, 0, 1}, 90), {0.05f, 0, 0.45f});
    pose.place(2, {}, {-0.05f, 0, 0.45f});
    pose.place(3, about({0, 1, 0}, -90), {0, 0, 0.5f});
    pose.drop(4);
    const FitRecord& record = record_with(0, 0.03f, nullptr);
    struct Follower {
        std::int32_t clavicle;
        Vec3 offset;
    };
    // Clavicles recur after others have come between, and the missing one sits before two good
    // ones. A direction kept for the wrong clavicle, or a zero left over from bone 4, would show
    // up in a later row.
    const Follower followers[] = {
        {1, {0, 0.03f, 0}}, {2, {0.03f, 0, 0}}, {1, {0, 0.03f, 0}}, {3, {0, 0, 0.03f}},
        {2, {0.03f, 0, 0}}, {4, {0, 0, 0}},     {3, {0, 0, 0.03f}}, {1, {0, 0.03f, 0}},
    };
    // One object serves the whole list, since sharing directions between followers is what is
    // being tested.
    ShoulderFollows follows(record, pose.view());
    for (const Follower& follower : followers) {
        SCOPED_TRACE(follower.clavicle);
        FitEntry entry = make_move_entry(5, 0, 0.1f, true, {0.1f, 0, 0}, {1, 1, 1});
        entry.follow = 1;
        entry.follow_parent = 0;
        entry.follow_clavicle = follower.clavicle;
        const Vec3 offset = follows.of(entry);
        EXPECT_NEAR(offset.x, follower.offset.x, 1e-6f);
        EXPECT_NEAR(offset.y, follower.offset.y, 1e-6f);
        EXPECT_NEAR(offset.z, follower.offset.z, 1e-6f);
    }
}

// The transform is not reset between frames, so each step starts from what the previous one wrote.
// The step has to recognise its own write and add the offset to the original translation; adding
// it to the written one would give 0.09 on y after three frames instead of 0.03.
TEST(ShoulderFollow, AFollowerLeftAloneByTheGameDoesNotDrift) {
    testing::FakePose pose(3);
    pose.place(1, about({0, 0, 1}, 90), {0.05f, 0, 0.45f});
    const FitRecord& record = record_with(0, 0.03f, nullptr);
    FitEntry entry = make_move_entry(2, 0, 0.1f, true, {0.1f, 0, 0}, {1, 1, 1});
    entry.follow = 1;
    entry.follow_parent = 0;
    entry.follow_clavicle = 1;
    GameTransform& local = pose.local(2);
    set_translation(local, {0.1f, 0, 0});
    // Declared outside the loop, like the entry, so that whatever a step records is still there
    // for the next frame.
    PoseMoves moves;
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_TRUE(move_step(entry, local, moves, ShoulderFollows(record, pose.view()).of(entry)));
    EXPECT_NEAR(translation_of(local).y, 0.03f, 1e-6f);
    EXPECT_NEAR(translation_of(local).x, 0.1f, 1e-6f);
    // A bone missing from the pose follows nothing.
    pose.drop(1);
    // A new ShoulderFollows is made after the drop, so the direction is looked up in the pose as
    // it now stands.
    EXPECT_EQ(ShoulderFollows(record, pose.view()).of(entry), (Vec3{0, 0, 0}));
}

} // namespace
} // namespace ampleform
