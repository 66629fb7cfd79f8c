// The pose hook over the stand-in game's pose routine, on the game's worker
// threads: what a published record does to every pose of its skeleton, the
// poses it leaves alone, a fault while posing, and the stub in the unwinding.
#include "clothes/pose_hook.h"
#include "clothes/pose_table.h"
#include "clothes/skeleton_hash.h"
#include "game/binding.h"
#include "game/code_patcher.h"
#include "game/hook_stub.h"
#include "support/recording_host.h"
#include "testbed/bound_game.h"
#include "testbed/pose_hook_installed.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <windows.h>

namespace ampleform {
namespace {

using standin::Float3;
using testing::bound_game;

constexpr float kHighBelly = 0.3f; // the game's own belly fat for Lucia at High
// In these tests an entry for this bone is a garment entry (skin left false); BM_Stomach carries
// the skin one.
constexpr const char* kFront = "GM_U01_C_Spine1_CF";
// No test gives this bone an entry, so it must match the game's pose whatever is published.
constexpr const char* kBack = "gm_U01_C_Spine0_CB";

Vec3 vec(const Float3& value) {
    return {value[0], value[1], value[2]};
}

class PoseHookTest : public testing::PosedLuciaTest {
  protected:
    // The record for the skeleton as the tick would make it.
    FitRecord record_for(const standin::SkeletonView& view) const {
        FitRecord record{};
        // A record is matched to its pose by this address.
        record.pose_object = reinterpret_cast<std::uintptr_t>(view.pose_object);
        record.bone_count = static_cast<std::int32_t>(view.bones);
        std::vector<std::uint64_t> pieces;
        for (std::byte* piece : view.pieces)
            pieces.push_back(reinterpret_cast<std::uint64_t>(piece));
        // Hashed over the pieces' addresses as numbers, in the view's order, so a changed pointer
        // in the pose object's list gives another hash.
        record.skeleton_hash = skeleton_hash(pieces);
        return record;
    }
    // A positive gain takes the bone further from its rest, a negative one back towards it. With
    // rest 1.00 and the game's pose at 1.10, gain 0.1 gives 1.11 and gain -0.24 gives 1.076. The
    // name must be one the skeleton knows, as the index goes straight into setups.
    FitEntry entry(const char* name, float gain, bool skin = false) const {
        const int index = skeleton.bone(name);
        const standin::BoneSetup& rest = skeleton.setups[static_cast<std::size_t>(index)];
        return make_move_entry(index, gain, 0.1f, skin, vec(rest.translation), vec(rest.scale));
    }
    // Publishes one table holding these records.
    void publish(std::initializer_list<FitRecord> records) {
        // Records are appended from table.count on, so the table holds just these only if it is
        // handed over with a count of zero.
        PoseTable& table = pose_tables().take_next();
        for (const FitRecord& record : records)
            table.records[static_cast<std::size_t>(table.count++)] = record;
        // Comes last: once published, the table can be read by the threads that pose, so it has to
        // be complete by then.
        pose_tables().publish(table);
    }
    // Where the game poses the bone: its rest grown with the body.
    Float3 game_pose(const char* name) const {
        // Worked out afresh from the rest, not read from the skeleton, so it stays the unshaped
        // value to compare with. It holds only while the body is at High.
        return skeleton.posed_at(skeleton.bone(name), kHighBelly);
    }
    float rest_z(const char* name) const {
        return skeleton.setups[static_cast<std::size_t>(skeleton.bone(name))].translation[2];
    }
    Float3 local(const char* name) const { return skeleton.local(skeleton.bone(name)); }
    // How far the body's growth took the bone from its rest.
    float grown_by(const char* name) const {
        const Float3 posed = game_pose(name);
        const Float3& rest =
            skeleton.setups[static_cast<std::size_t>(skeleton.bone(name))].translation;
        // The straight distance over all three axes: growth of (0, 0.03, 0.04) is 0.05, of which a
        // gain of 0.1 moves the bone 0.005.
        return std::hypot(posed[0] - rest[0], posed[1] - rest[1], posed[2] - rest[2]);
    }
};

TEST_F(PoseHookTest, InstalledOnceThenOnlyFoundInPlace) {
    const auto* stub = reinterpret_cast<const HookStub*>(find_marker("AMPLEFORM_POSE_HOOK"));
    ASSERT_NE(stub, nullptr);
    char line[80];
    // The stub's address differs from run to run, so the expected line is built from the marker.
    std::snprintf(line, sizeof line, "clothes: pose hook in place (stub %p)",
                  static_cast<const void*>(stub->code));
    // This is the log kept from the one real installation; host.log further down belongs to this
    // test alone.
    EXPECT_EQ(testing::pose_hook_installed().log,
              (std::vector<std::string>{line, "clothes: the pose's copies hooked (loose sleeves)"}))
        << "the copies' hooks go in with it";
    EXPECT_TRUE(pose_hook_ready());
    EXPECT_STREQ(install_pose_hook(), "");
    EXPECT_TRUE(host.log.empty()) << "found in place: nothing patched, nothing logged";
    const auto* routine =
        reinterpret_cast<const std::uint8_t*>(game.image().at(standin::kPoseRoutineOffset));
    // FF 25 is the x64 jump through an address in memory: six bytes of instruction, then the
    // eight-byte target. The loop therefore starts at 14 and expects NOPs over the rest of the
    // replaced start.
    EXPECT_EQ(routine[0], 0xFF);
    EXPECT_EQ(routine[1], 0x25);
    for (std::size_t i = 14; i < sizeof standin::kPoseRoutineStart; ++i)
        EXPECT_EQ(routine[i], 0x90) << i;
}

TEST_F(PoseHookTest, EveryPoseOfAPublishedSkeletonIsShapedAfterTheGamePosedIt) {
    FitRecord record = record_for(skeleton);
    record.add(entry(kFront, 0.1f));
    record.add(entry("BM_Stomach", -0.24f, true));
    publish({record});
    // The counter runs on from earlier poses, so only the difference counts.
    const std::uint64_t refreshes = game.poses().refreshes();

    // Several frames show that the shaping doesn't build up: each starts from the game's new pose,
    // so the offsets are the same in the third frame as in the first.
    for (int frame = 0; frame < 3; ++frame) {
        game.run_frame();
        const Float3 garment = game_pose(kFront);
        const Float3 skin = game_pose("BM_Stomach");
        // 10 % further from rest, and 24 % back towards it.
        EXPECT_FLOAT_EQ(local(kFront)[2], garment[2] + (garment[2] - rest_z(kFront)) * 0.1f);
        EXPECT_FLOAT_EQ(local("BM_Stomach")[2], skin[2] - (skin[2] - rest_z("BM_Stomach")) * 0.24f);
        EXPECT_EQ(local(kBack), game_pose(kBack))
            << "a bone without an entry stays as the game posed it";
        // The refresh works out model space from the shaped local transforms.
        const Float3 root = skeleton.model(skeleton.bone("SKEL_ROOT"));
        // A refresh made before the shaping would leave the unshaped height here.
        EXPECT_FLOAT_EQ(skeleton.model(skeleton.bone(kFront))[2], root[2] + local(kFront)[2]);
    }
    EXPECT_EQ(game.poses().refreshes() - refreshes, 3u);
    // After three frames the counters still show one pose's distance, not a sum, and skin_in is
    // positive although its gain is negative.
    EXPECT_FLOAT_EQ(fit_counters().moved_off.load(), grown_by(kFront) * 0.1f);
    EXPECT_FLOAT_EQ(fit_counters().skin_in.load(), grown_by("BM_Stomach") * 0.24f);
}

// A change to the pose object that a record no longer fits.
struct Mismatch {
    const char* what;
    std::size_t field;
    std::uint64_t value;
    // How many bytes of value are written. On x64 the low bytes lie first, so copying 4 bytes of
    // the 64-bit value gives the 32-bit number.
    std::size_t size;
};

TEST_F(PoseHookTest, APoseThatNoLongerFitsItsRecordIsLeftAsTheGamePosedIt) {
    FitRecord record = record_for(skeleton);
    record.add(entry(kFront, 0.1f));
    // Each case changes one field and leaves the rest fitting the record, so that one difference
    // has to be enough.
    const Mismatch cases[] = {
        {"49 pieces", standin::kPieceCountField, 49, 4},
        {"no transforms", standin::kTransformCountField, 0, 4},
        {"2049 transforms", standin::kTransformCountField, 2049, 4},
        {"another bone count", standin::kBoneTotalField, skeleton.bones + 1, 4},
        {"another piece", standin::kPieceListField + 8, 0x5A5A5A5A0, 8},
        {"no transform buffer", standin::kTransformsField, 0, 8},
    };
    for (const Mismatch& mismatch : cases) {
        SCOPED_TRACE(mismatch.what);
        // Published anew each round, so no case depends on what the one before did to the table.
        publish({record});
        std::byte* field = skeleton.pose_object + mismatch.field;
        std::uint64_t saved = 0;
        std::memcpy(&saved, field, mismatch.size);
        std::memcpy(field, &mismatch.value, mismatch.size);
        const std::uint64_t refreshes = game.poses().refreshes();
        game.run_frame();
        // Put back before the checks, so the next case starts from a whole pose object.
        std::memcpy(field, &saved, mismatch.size);
        EXPECT_EQ(local(kFront), game_pose(kFront));
        // Only a shaped pose adds to this count, so an unchanged number shows the hook stopped
        // before its refresh.
        EXPECT_EQ(game.poses().refreshes(), refreshes);
    }
}

TEST_F(PoseHookTest, NoTableOrNoRecordForThePoseLeavesItAlone) {
    const std::uint64_t refreshes = game.poses().refreshes();
    game.run_frame();
    EXPECT_EQ(local(kFront), game_pose(kFront)) << "nothing published";
    publish({});
    game.run_frame();
    EXPECT_EQ(local(kFront), game_pose(kFront)) << "a table without records";
    FitRecord other = record_for(skeleton);
    // Everything else still fits the skeleton; the address alone sets this record apart.
    other.pose_object += 0x10;
    other.add(entry(kFront, 0.1f));
    publish({other});
    game.run_frame();
    EXPECT_EQ(local(kFront), game_pose(kFront)) << "a record of another pose";
    EXPECT_EQ(game.poses().refreshes(), refreshes);
}

TEST_F(PoseHookTest, AFaultWhilePosingLeavesThePoseAsTheGameMadeItAndPublishesNothingMore) {
    FitRecord record = record_for(skeleton);
    record.add(entry(kFront, 0.1f));
    record.add(entry("BM_Stomach", -0.24f, true));
    // The belly swinging too: its points 2 cm off the stomach bones, the
    // spring last advanced a frame ago.
    FitState state{};
    const int stomach = skeleton.bone("BM_Stomach");
    const int low = skeleton.bone("BM_Stomach_low");
    const int pelvis = skeleton.bone("SKEL_Pelvis");
    record.belly_amount = 1;
    record.spring_frequency = 3;
    record.damping_ratio = 0.3f;
    // The record holds a pointer, and its copy in the table shares it: the state must outlive each
    // frame posed from that table, and what the hook writes there can be read below.
    record.state = &state;
    record.belly_bones = {stomach, low, 0, pelvis};
    record.belly_follow_count = 2;
    record.belly_follow[0] = {stomach, 0, 1, 0, {}, {}, false};
    record.belly_follow[1] = {low, pelvis, 1, 1, {}, {}, false};
    // Has to come before the points are placed, since they are set from the model positions this
    // frame leaves.
    game.run_frame(); // where the game has the bones
    for (const int bone : {stomach, low}) {
        // Point 0 belongs to the stomach and point 1 to the lower bone, the order of belly_bones.
        BellyPointState& point = state.belly[bone == stomach ? 0 : 1];
        point.moving = true;
        point.position = vec(skeleton.model(bone)) + Vec3{0.02f, 0, 0};
    }
    state.belly_stamp_us = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count() -
                           16000;
    // And the left arm turned out and widened at the shoulder.
    const int upper_arm = skeleton.bone("skel_l_upperarm");
    const standin::BoneSetup& arm_rest = skeleton.setups[static_cast<std::size_t>(upper_arm)];
    // With a gain of 0 the entry moves nothing by itself; the turn and the widening come from
    // arms_out and shoulder_width.
    FitEntry arm = entry("skel_l_upperarm", 0);
    arm.arm = true;
    arm.side = 1;
    arm.forearm = skeleton.bone("skel_l_forearm");
    record.add(arm);
    record.arms_out = 0.3f;
    record.shoulder_width = 0.03f;
    publish({record});
    // The refresh runs after the local transforms are shaped, so a fault in it strikes when there
    // is already something to undo.
    game.set_routine_faults(standin::Routine::pose_refresh, true);
    const std::uint32_t turned = fit_counters().turned.load();
    game.run_frame();
    // Without this the equalities below would also hold for a pose that was never shaped.
    EXPECT_GT(fit_counters().turned.load(), turned) << "the arm was turned in that pose";
    EXPECT_EQ(skeleton.local_rotation(upper_arm), arm_rest.rotation);
    EXPECT_EQ(local("skel_l_upperarm"), arm_rest.translation);
    EXPECT_TRUE(pose_tables().faulted_while_posing());
    EXPECT_EQ(pose_tables().published(), nullptr);
    EXPECT_FALSE(fault_flag()) << "a fault while posing is the clothes fit's alone";
    // The spring's state isn't rolled back with the bones, which is how the swing can still be
    // seen.
    EXPECT_GT(length(state.belly[1].displacement), 0.001f) << "the belly swung in that pose";
    for (const char* name : {kFront, "BM_Stomach", "BM_Stomach_low", kBack}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(local(name), game_pose(name));
    }
    const Float3 root = skeleton.model(skeleton.bone("SKEL_ROOT"));
    EXPECT_FLOAT_EQ(skeleton.model(skeleton.bone(kFront))[2], root[2] + game_pose(kFront)[2])
        << "model space as the game worked it out";

    // With the fault lifted a shaped pose would go through, so an unshaped one shows that no table
    // is in use any more.
    game.set_routine_faults(standin::Routine::pose_refresh, false);
    game.run_frame();
    EXPECT_EQ(local(kFront), game_pose(kFront)) << "nothing shaped after it";
}

// A throw from inside the game's pose routine, as the game's own exception
// handling would meet it: the dispatch unwinds the routine, then the stub.
TEST_F(PoseHookTest, AnExceptionInsideTheHookedRoutinePassesThroughTheStub) {
    const DWORD test_thread = GetCurrentThreadId();
    game.set_routine_probe([test_thread] {
        // The probe runs on whichever thread poses, and an exception leaving a worker thread would
        // end the process, so only the test's own thread throws.
        if (GetCurrentThreadId() == test_thread)
            throw std::runtime_error("thrown inside the pose routine");
    });
    // Called directly, not through run_frame, to pose on this thread. Windows x64 unwinds by
    // registered function tables, so the exception reaches this frame only if the stub's code is
    // described there too.
    EXPECT_THROW(game.poses().pose(skeleton.pose_object), std::runtime_error);
    game.set_routine_probe(nullptr);
    const HookStub* stub = reinterpret_cast<const HookStub*>(find_marker("AMPLEFORM_POSE_HOOK"));
    ASSERT_NE(stub, nullptr);
    // An unwound thread doesn't come back through the stub to count itself out, so one counted in
    // before the throw would leave this above zero.
    EXPECT_EQ(stub->in_use.load(), 0) << "thrown before the stub counted the thread in";
    game.run_frame(); // the game goes on posing through the stub
}

} // namespace
} // namespace ampleform
