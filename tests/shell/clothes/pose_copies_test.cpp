// The hooks on the stand-in game's pose job and copy job routines, on the
// game's worker threads: the copies of a shaped skeleton's pose, the copies
// left alone, a fault inside, the stubs found again and silenced, the sites
// refused; and the stack walk from a pose to the pose job it was made for.
#include "clothes/copy_slots.h"
#include "clothes/fit_texts.h"
#include "clothes/pose_copies.h"
#include "clothes/pose_hook.h"
#include "clothes/pose_job_walk.h"
#include "clothes/skeleton_hash.h"
#include "game/binding.h"
#include "game/code_patcher.h"
#include "game/guarded_memory.h"
#include "support/log_lines.h"
#include "support/recording_host.h"
#include "testbed/bound_game.h"
#include "testbed/pose_hook_installed.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <windows.h>

namespace ampleform {
namespace {

using standin::Float3;
using standin::Float4;
using testing::bound_game;

constexpr std::uint64_t kOwner = 0x7F0055550000;
// Degrees in a radian, 180 / pi. Multiplying gives degrees, dividing gives radians: 10 / kDegrees
// is about 0.1745.
constexpr float kDegrees = 57.29578f;
constexpr const char* kHooked = "clothes: the pose's copies hooked (loose sleeves)";

// Turns the bone's x axis by q and measures how far it swings from the z axis towards x. The side
// mirrors z, so the same outward angle reads alike on both arms: (0.407, 0, 0.914) with side 1 and
// (0.407, 0, -0.914) with side -1 both give 24 degrees.
float arm_angle(const Float4& q, float side) {
    const Vec3 d = rotate(Quat{q[0], q[1], q[2], q[3]}, {1, 0, 0});
    return std::atan2(d.x, side * d.z) * kDegrees;
}

// A copy of the bytes, so a later comparison shows whether the code was patched in between.
std::vector<std::uint8_t> bytes_at(std::uintptr_t address, std::size_t length) {
    const auto* at = reinterpret_cast<const std::uint8_t*>(address);
    return {at, at + length};
}

const HookStub* stub_named(const char* variable) {
    return reinterpret_cast<const HookStub*>(find_marker(variable));
}

// Follows a pose through its stages: the pose hook shapes the skeleton's pose, the pose job's
// buffer receives it, and copy jobs copy that buffer on. The helpers publish a record for her,
// fetch the pose the game makes without one, and tell whether a buffer holds the shaped pose or
// the game's.
class PoseCopiesTest : public testing::PosedLuciaTest {
  protected:
    int bone(const std::string& name) const { return skeleton.bone(name); }
    // A record that widens her shoulders by 3 cm and turns her arms out by
    // 10 degrees, published alone.
    void publish_her_arms() {
        // The record is filled in a table not yet on show. The hook runs on the game's worker
        // threads, so count and active are set as well before publish hands the table over.
        PoseTable& table = pose_tables().take_next();
        FitRecord& record = table.records[0];
        std::vector<std::uint64_t> pieces;
        for (std::byte* piece : skeleton.pieces)
            pieces.push_back(reinterpret_cast<std::uint64_t>(piece));
        // Ties the record to this pose object and, through the hash, to the pieces it has now.
        record.begin(reinterpret_cast<std::uintptr_t>(skeleton.pose_object), skeleton_hash(pieces),
                     static_cast<std::int32_t>(skeleton.bones));
        record.shoulder_width = 0.03f;
        record.arms_out = 10 / kDegrees;
        for (const float side : {1.0f, -1.0f}) {
            const std::string l = side > 0 ? "l" : "r";
            // The joint's x of 0.15 plus the shoulder width of 0.03 makes the 0.18 that
            // expect_shaped looks for.
            FitEntry arm = make_move_entry(bone("skel_" + l + "_upperarm"), 0, 0.1f, false,
                                           {0.15f, 0, 0}, {1, 1, 1});
            arm.arm = true;
            arm.side = side;
            arm.forearm = bone("skel_" + l + "_forearm");
            record.add(arm);
        }
        table.count = 1;
        table.active = true;
        pose_tables().publish(table);
    }
    Float3 translation_in(const std::byte* buffer, const standin::PoseJobView& jobs,
                          const std::string& name) const {
        // The offset comes from the job's own bone layout, which its copies share, so the same
        // call reads the job's buffer or any copy of it.
        return standin::get<Float3>(buffer + jobs.translation_at(bone(name)));
    }
    Float4 rotation_in(const std::byte* buffer, const standin::PoseJobView& jobs,
                       const std::string& name) const {
        return standin::get<Float4>(buffer + jobs.rotation_at(bone(name)));
    }
    // Her arms in the buffer widened by 3 cm (outward along each clavicle's x)
    // and turned out to 24 degrees.
    void expect_shaped(const std::byte* buffer, const standin::PoseJobView& jobs) const {
        // Also catches arms shaped twice. One pass gives 0.15 + 0.03 = 0.18 and 24 degrees, 10 of
        // them from the record and 14 from the game's pose; a second pass would give 0.21 and 34.
        for (const float side : {1.0f, -1.0f}) {
            const std::string upper = side > 0 ? "skel_l_upperarm" : "skel_r_upperarm";
            const Float3 joint = translation_in(buffer, jobs, upper);
            EXPECT_NEAR(joint[0], 0.18f, 1e-6f) << upper;
            EXPECT_EQ(joint[2], 0) << upper;
            EXPECT_NEAR(arm_angle(rotation_in(buffer, jobs, upper), side), 24, 0.01f) << upper;
        }
    }
    // Her pose as the game makes it, as its job's buffer holds it in a frame
    // with nothing published.
    std::vector<std::byte> games_pose(const standin::PoseJobView& jobs) {
        // Withdraws whatever is published, so this has to be called before publish_her_arms, not
        // after.
        pose_tables().unpublish();
        game.run_frame();
        return {jobs.buffer, jobs.buffer + jobs.buffer_size};
    }
    // From the next frame on the copy job copies the pose as the game made it,
    // as a copy made before the pose hook's turn.
    static void copy_before_the_turn(const standin::PoseJobView& jobs,
                                     const std::vector<std::byte>& pose) {
        // Only the first copy job is redirected. It keeps a bare pointer into the vector, which
        // must therefore outlive every frame that runs the job.
        standin::put(jobs.copy_jobs[0] + standin::kCopySourceField, pose.data());
    }
    static bool holds(const std::byte* copy, const std::vector<std::byte>& pose) {
        // Compared byte for byte, so an arm moved by the smallest amount counts as shaped.
        return std::memcmp(copy, pose.data(), pose.size()) == 0;
    }
};

TEST_F(PoseCopiesTest, HookedOnceWithThePoseHookAndAdoptedByALaterCopy) {
    EXPECT_EQ(testing::count_lines(testing::pose_hook_installed().log, kHooked), 1);
    struct Site {
        const char* variable;
        const GameSite& site;
    };
    // Both routines are checked alike: the stub's record of its site, the patched bytes, then a
    // second install.
    for (const Site& each : {Site{"AMPLEFORM_POSEJOB_HOOK", kPoseJobSite},
                             Site{"AMPLEFORM_COPYJOB_HOOK", kCopyJobSite}}) {
        SCOPED_TRACE(each.variable);
        const HookStub* stub = stub_named(each.variable);
        ASSERT_NE(stub, nullptr);
        const std::uintptr_t routine = game_address(each.site.offset);
        EXPECT_EQ(stub->routine, routine);
        EXPECT_NE(stub->callback.load(), 0u);
        const std::vector<std::uint8_t> patched = bytes_at(routine, each.site.required.size());
        // The routine begins with a jump to the stub's code. The replaced bytes after the jump are
        // filled with 0x90, a one-byte no-op.
        const auto jump = absolute_jump(reinterpret_cast<std::uintptr_t>(stub->code));
        EXPECT_TRUE(std::equal(jump.begin(), jump.end(), patched.begin()));
        for (std::size_t i = jump.size(); i < patched.size(); ++i)
            EXPECT_EQ(patched[i], 0x90) << i;

        // A later copy of the plug-in finds the stub and only sets its callback.
        static std::atomic<int> calls{0};
        MarkedHook later{each.site, each.variable, "in use"};
        // The second install replaces the plug-in's callback in the shared stub, so it is kept
        // here and put back at the end of the round. Otherwise the later tests would run with the
        // counting callback.
        const std::uint64_t first_callback = stub->callback.load();
        // The lambda captures nothing, which is what lets it become a plain function pointer; the
        // counter is static for that reason, and so has to be set to 0 in both rounds.
        EXPECT_STREQ(install_site_hook(later, [](std::uintptr_t) { ++calls; }), "");
        EXPECT_EQ(later.stub(), stub);
        EXPECT_EQ(bytes_at(routine, patched.size()), patched) << "nothing patched twice";
        calls = 0;
        game.add_pose_jobs(lucia, kOwner, 1);
        game.run_frame();
        // One pose job with one copy job passes each site once a frame. Two calls would mean that
        // the routine had been hooked on top of its own hook.
        EXPECT_EQ(calls.load(), 1);
        const_cast<HookStub*>(stub)->callback.store(first_callback);
    }
}

TEST_F(PoseCopiesTest, ASiteNotAsTheGameHasItIsRefusedWithItsReason) {
    // Our own patch is in the way of a copy that knows nothing of its stub.
    MarkedHook unnamed{kPoseJobSite, "AMPLEFORM_NO_SUCH_HOOK", "in use"};
    // Without a stub under its name the install expects the game's own bytes, and finds a jump
    // instead.
    EXPECT_STREQ(install_site_hook(unnamed, [](std::uintptr_t) {}),
                 "not where 1.0.2.1 has it, or hooked by another mod");

    const std::uintptr_t routine = game_address(kCopyJobSite.offset);
    // One byte of the patched stretch, kept to be put back because the tests share the game's
    // code.
    auto* changed = reinterpret_cast<std::uint8_t*>(routine + 14);
    const std::uint8_t kept = *changed;
    DWORD protection = 0;
    // Code pages are normally not writable, so the write below would fault without this.
    ASSERT_TRUE(VirtualProtect(changed, 1, PAGE_EXECUTE_READWRITE, &protection));
    *changed = 0xCC;
    MarkedHook later{kCopyJobSite, "AMPLEFORM_COPYJOB_HOOK", "in use"};
    // Here the stub is found but the bytes are no longer the patch it belongs to, so the reason
    // differs from that of an unknown patch.
    EXPECT_STREQ(install_site_hook(later, [](std::uintptr_t) {}), "changed by something else");
    *changed = kept;

    static constexpr GameSite kNowhere =
        game_site(0x9F00000, kRequired<0x41, 0x57, 0x41, 0x56, 0x56, 0x57>);
    // Makes sure of the premise: if the offset happened to be readable, the install would fail for
    // another reason.
    ASSERT_FALSE(is_readable(game_address(kNowhere.offset), kNowhere.required.size()));
    MarkedHook nowhere{kNowhere, "AMPLEFORM_NO_SUCH_HOOK", "in use"};
    EXPECT_STREQ(install_site_hook(nowhere, [](std::uintptr_t) {}), "unreadable");
    EXPECT_EQ(nowhere.stub(), nullptr);
}

TEST_F(PoseCopiesTest, ThePoseHookWidensAndTurnsTheArmsInThePoseJobsBufferToo) {
    publish_her_arms();
    FitCounters& counters = fit_counters();
    // The counters run on through the whole program, so the tests compare with a reading taken
    // first, not with fixed numbers.
    const std::uint32_t in_frame = counters.arms_in_frame.load();
    // No pose job exists yet: the skeleton's pose is shaped, but there is no job buffer to write
    // to and the counter stands still.
    game.run_frame();
    EXPECT_NEAR(skeleton.local(bone("skel_l_upperarm"))[0], 0.18f, 1e-6f);
    EXPECT_EQ(counters.arms_in_frame.load(), in_frame) << "a pose computed outside a pose job";

    const standin::PoseJobView jobs = game.add_pose_jobs(lucia, kOwner, 1);
    const std::uint32_t in_copies = counters.in_copies.load();
    game.run_frame();
    // One for each arm.
    EXPECT_EQ(counters.arms_in_frame.load(), in_frame + 2);
    expect_shaped(jobs.buffer, jobs);
    const Float4 turned = skeleton.local_rotation(bone("skel_l_upperarm"));
    // Exactly equal, not merely near: the buffer must hold the same rotation as the pose.
    EXPECT_EQ(rotation_in(jobs.buffer, jobs, "skel_l_upperarm"), turned) << "the pose's own turn";
    expect_shaped(jobs.copies[0], jobs);
    // This copy was made from a buffer already shaped. Shaping it again would widen her by 6 cm,
    // so the copy hook has to recognise it and leave it.
    EXPECT_EQ(counters.in_copies.load(), in_copies) << "a copy of a turned pose is left as it is";
}

// The refresh faults after the arm steps wrote her arms into the job's
// buffer: the buffer gets the game's pose back with the pose itself.
TEST_F(PoseCopiesTest, AFaultWhilePosingPutsThePoseJobsBufferBackToo) {
    const standin::PoseJobView jobs = game.add_pose_jobs(lucia, kOwner, 1);
    // Taken before anything is published, as what the buffer must hold again after the fault.
    const std::vector<std::byte> pose = games_pose(jobs);
    publish_her_arms();
    FitCounters& counters = fit_counters();
    const std::uint32_t in_frame = counters.arms_in_frame.load();
    // Faults for this one frame only; the switch is in the shared game and must not stay on.
    game.set_routine_faults(standin::Routine::pose_refresh, true);
    game.run_frame();
    game.set_routine_faults(standin::Routine::pose_refresh, false);
    // Shows that the buffer really was written. Without this the comparison below would also pass
    // if the arm steps had never run.
    EXPECT_EQ(counters.arms_in_frame.load(), in_frame + 2) << "both arms went into the buffer";
    EXPECT_TRUE(pose_tables().faulted_while_posing());
    EXPECT_TRUE(holds(jobs.buffer, pose));
}

TEST_F(PoseCopiesTest, ACopyMadeBeforeTheTurnIsWidenedAndTurnedThere) {
    // Two copy jobs: the first is redirected to the game's own pose, the second goes on copying
    // the job's buffer.
    const standin::PoseJobView jobs = game.add_pose_jobs(lucia, kOwner, 2);
    const std::vector<std::byte> before = games_pose(jobs);
    publish_her_arms();
    copy_before_the_turn(jobs, before);
    const std::uint32_t in_copies = fit_counters().in_copies.load();
    // The redirected copy is made afresh from the unshaped pose in each frame, so it has to be
    // shaped anew every time.
    for (int frame = 0; frame < 3; ++frame) {
        game.run_frame();
        for (const std::byte* copy : jobs.copies)
            expect_shaped(copy, jobs);
    }
    // One for each of the three frames. The second copy comes from the shaped buffer and is not
    // counted.
    EXPECT_EQ(fit_counters().in_copies.load(), in_copies + 3) << "once a frame, that copy";
    // Both remarks the summary can end with, " (an owner is shared)" and " (a fault: copies left
    // alone)", begin with " (a", so one search rules out both.
    EXPECT_EQ(fit_summary_line(fit_counters()).find(" (a"), std::string::npos)
        << "no owner shared, no fault";
}

TEST_F(PoseCopiesTest, AnOwnerSharedWithAnUnshapedSkeletonHasItsCopiesLeftAlone) {
    const standin::PoseJobView hers = game.add_pose_jobs(lucia, kOwner, 1);
    const std::vector<std::byte> before = games_pose(hers);
    publish_her_arms();
    copy_before_the_turn(hers, before);
    const standin::PedId other =
        game.add_ped({standin::kLuciaModelHash, standin::BodyOf::lucia, 2});
    game.dress(other, standin::outfit_of({standin::tshirt()}));
    // The same owner as hers. A copy is matched to its skeleton through the owner, and with two
    // skeletons behind one owner it could be the unshaped one's pose.
    game.add_pose_jobs(other, kOwner, 1);
    // Her copy may be shaped in the frames that find her slot before the
    // other's job does; from then on it is the game's.
    for (int frame = 0; frame < 3; ++frame)
        game.run_frame();
    EXPECT_TRUE(holds(hers.copies[0], before));
    EXPECT_GT(fit_counters().shared_owners.load(), 0u);
    const std::string summary = fit_summary_line(fit_counters());
    EXPECT_TRUE(summary.ends_with(" (an owner is shared)")) << summary;

    game.remove_ped(other);
    const std::uintptr_t kept[] = {reinterpret_cast<std::uintptr_t>(skeleton.pose_object)};
    // Only her pose object is named as still there, so the other's claim on the owner is dropped
    // and her copies are shaped again.
    copy_slots().refresh_copy_slots(kept);
    game.run_frame();
    expect_shaped(hers.copies[0], hers);
}

TEST_F(PoseCopiesTest, AFaultInACopysCallbackLeavesTheCopiesAsTheGameMakesThem) {
    const standin::PoseJobView jobs = game.add_pose_jobs(lucia, kOwner, 1);
    const std::vector<std::byte> before = games_pose(jobs);
    publish_her_arms();
    copy_before_the_turn(jobs, before);
    void* gone = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(gone, nullptr);
    // An address that was valid and has been given back: touching it faults.
    VirtualFree(gone, 0, MEM_RELEASE);
    // Where the plug-in looks for the copy; the game copies where it knows.
    standin::put(jobs.copy_jobs[0] + standin::kCopyDestinationField, gone);
    game.run_frame();
    EXPECT_TRUE(fit_counters().copies_faulted.load());
    // The game's own copying is not disturbed by the fault; the copy arrives whole and unshaped.
    EXPECT_TRUE(holds(jobs.copies[0], before));
    EXPECT_FALSE(fault_flag()) << "a fault in the copies is theirs alone";
    const std::string summary = fit_summary_line(fit_counters());
    EXPECT_TRUE(summary.ends_with(" (a fault: copies left alone)")) << summary;

    // The address is good again, yet the two frames below still leave the copies alone: one fault
    // is enough to stop the shaping of copies, not just to skip that one.
    standin::put(jobs.copy_jobs[0] + standin::kCopyDestinationField, jobs.copies[0]);
    copy_slots().refresh_copy_slots({}); // the spin flag was let go
    game.run_frame();
    game.run_frame();
    EXPECT_TRUE(holds(jobs.copies[0], before));
    expect_shaped(jobs.buffer, jobs); // the pose hook goes on
}

TEST_F(PoseCopiesTest, SilencedCopyJobFirstEachWaitedForThenHookedAgain) {
    auto* copy_job = const_cast<HookStub*>(stub_named("AMPLEFORM_COPYJOB_HOOK"));
    auto* pose_job = const_cast<HookStub*>(stub_named("AMPLEFORM_POSEJOB_HOOK"));
    ASSERT_NE(copy_job, nullptr);
    ASSERT_NE(pose_job, nullptr);
    const std::vector<std::uint8_t> patched =
        bytes_at(game_address(kPoseJobSite.offset), kPoseJobSite.required.size());

    // Raising the count by hand stands for a thread that has entered the stub and not yet left.
    copy_job->in_use.fetch_add(1); // a game thread inside a copy's callback
    std::atomic<bool> silenced{false};
    std::array<HookRemoval, 2> removals;
    // Run on a thread of its own because it waits for the count to drop, which this thread has to
    // bring about.
    std::thread teardown([&] {
        removals = silence_copy_hooks();
        silenced = true;
    });
    // Time for the teardown to reach its wait. By then the copy job's callback is already cleared,
    // so no further thread can enter while it waits for those inside.
    Sleep(100);
    EXPECT_FALSE(silenced.load());
    EXPECT_EQ(copy_job->callback.load(), 0u);
    EXPECT_NE(pose_job->callback.load(), 0u) << "the copy job's first";
    copy_job->in_use.fetch_sub(1);
    // The removals are read only after the join, when the other thread no longer writes them.
    teardown.join();
    for (const HookRemoval& removal : removals)
        EXPECT_FALSE(removal.keeps_this_copy());
    EXPECT_EQ(pose_job->callback.load(), 0u);
    EXPECT_EQ(bytes_at(game_address(kPoseJobSite.offset), patched.size()), patched)
        << "the patch stays, passing straight through";

    const standin::PoseJobView jobs = game.add_pose_jobs(lucia, kOwner, 1);
    const std::vector<std::byte> before = games_pose(jobs);
    publish_her_arms();
    copy_before_the_turn(jobs, before);
    game.run_frame();
    // The jump still leads to the stub, but with no callback it goes straight on to the routine,
    // so the copy is the game's.
    EXPECT_TRUE(holds(jobs.copies[0], before)) << "the copies pass straight through";

    // Installing the pose hook also sets the callbacks of the two copy hooks again, in the stubs
    // already there; the routine's bytes do not change.
    EXPECT_STREQ(install_pose_hook(), "");
    EXPECT_EQ(host.log, std::vector<std::string>{kHooked}) << "a later start hooks them again";
    EXPECT_NE(copy_job->callback.load(), 0u);
    EXPECT_EQ(bytes_at(game_address(kPoseJobSite.offset), patched.size()), patched);

    pose_job->in_use.fetch_add(1); // a thread that stays
    // The count can't drop, since the thread that would lower it is the one waiting here. That the
    // call returns at all shows that the wait has an end.
    removals = silence_copy_hooks();
    pose_job->in_use.fetch_sub(1);
    // The removals come in the order of silencing, the copy job's first and then the pose job's.
    EXPECT_FALSE(removals[0].keeps_this_copy());
    EXPECT_EQ(removals[1].result, HookResult::still_in_use);
    EXPECT_STREQ(removals[1].reason, "a pose's copy is still being worked on");
}

TEST_F(PoseCopiesTest, TheStackWalkFindsThePoseJobOnlyForAPoseComputedForOne) {
    const standin::PoseJobView jobs = game.add_pose_jobs(lucia, kOwner, 0);
    const HookStub* stub = stub_named("AMPLEFORM_POSE_HOOK");
    ASSERT_NE(stub, nullptr);
    const auto pose_object = reinterpret_cast<std::uintptr_t>(skeleton.pose_object);
    // Where the pose job's routine goes on after its call to the pose routine. This address on the
    // stack is what marks a pose as computed for a job.
    const std::uintptr_t call_return = game.address(standin::kPoseJobReturnOffset);
    // The probe holds this by reference, so a new value is what the next walk asks for.
    std::uintptr_t asked_for = pose_object;
    int walks = 0;
    std::optional<PoseJobBuffer> found;
    const DWORD test_thread = GetCurrentThreadId();
    game.set_routine_probe([&] {
        // The probe also runs for poses made on the game's worker threads; only this thread may
        // touch walks and found, which have no lock.
        if (GetCurrentThreadId() != test_thread)
            return;
        ++walks;
        found = pose_job_of({stub, call_return}, asked_for);
    });

    // Run directly on this thread rather than in a frame, so the probe finds the job's call on
    // this very stack.
    game.pose_jobs().run_pose_job(jobs.job);
    ASSERT_EQ(walks, 1);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->buffer, reinterpret_cast<std::uintptr_t>(jobs.buffer));
    EXPECT_EQ(found->index_map, reinterpret_cast<std::uintptr_t>(jobs.index_map));

    game.poses().pose(skeleton.pose_object);
    // The probe did run and overwrote the earlier find, so the empty result is this walk's own.
    EXPECT_EQ(walks, 2);
    EXPECT_FALSE(found.has_value()) << "posed on its own";

    // The job's call is on the stack, but for a pose object other than the one asked about.
    asked_for = pose_object + 0x200;
    game.pose_jobs().run_pose_job(jobs.job);
    EXPECT_FALSE(found.has_value()) << "a job for another pose object";
    asked_for = pose_object;
    // Four bytes on, so the job no longer looks like a real one and is refused even though the
    // rest of it matches.
    standin::put(jobs.job + standin::kJobBufferField, jobs.buffer + 4);
    game.pose_jobs().run_pose_job(jobs.job);
    EXPECT_FALSE(found.has_value()) << "a job buffer not 16-byte aligned";
    standin::put(jobs.job + standin::kJobBufferField, jobs.buffer);
    // Each of the four poses was walked once, so none of the empty results above comes from a
    // probe that never ran.
    EXPECT_EQ(walks, 4);
}

} // namespace
} // namespace ampleform
