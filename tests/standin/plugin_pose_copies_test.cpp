// Ampleform.asi hooking the stand-in game's routines that copy poses for its
// loose cloth, as the clothes fit starts: her sleeves' copies with her
// widened shoulders and turned arms; hooked once with the pose hook, silenced
// by the shut-down and hooked again by the next start, and kept out, with the
// pose hook still in, when another mod has the first routine.
#include "plugin_game_fixture.h"

#include <cmath>
#include <cstdlib>
#include <vector>
#include <windows.h>

namespace ampleform::testing {
namespace {

using standin::Float3;

// Added stages count on from the vanilla level: at High, six of them give High 1, so ten give High
// 5.
constexpr int kHigh5 = 10;
constexpr int kMax = 11; // stages added at High
constexpr std::uint64_t kOwner = 0x7F0066660000;
constexpr const char* kHooked = "clothes: the pose's copies hooked (loose sleeves)";

// One hooked game routine: its place in the image, the environment variable that leads to the
// plug-in's stub for it, and how many of its first bytes the tests compare.
struct CopyStub {
    std::uint64_t offset;
    const char* variable;
    std::size_t length;
};
// The tests pick these by index: 0 is the pose job, 1 the copy job.
constexpr CopyStub kStubs[] = {
    {standin::kPoseJobOffset, "AMPLEFORM_POSEJOB_HOOK", sizeof standin::kPoseJobStart},
    {standin::kCopyJobOffset, "AMPLEFORM_COPYJOB_HOOK", sizeof standin::kCopyJobStart},
};

class CopyHooksTest : public GameTest {
  protected:
    void start_in_a_tshirt() {
        play_lucia(kHigh, kHigh5);
        game.dress(lucia, standin::outfit_of({standin::tshirt()}));
        start();
    }
    // Gives a copy, not a view, so bytes taken before a start or a stop can be held against the
    // code as it is afterwards.
    std::vector<std::uint8_t> routine_bytes(const CopyStub& stub) const {
        const auto* at = reinterpret_cast<const std::uint8_t*>(game.image().at(stub.offset));
        return {at, at + stub.length};
    }
    // The stub the variable names: its callback address (the marker's layout),
    // none while the variable names none.
    static std::optional<std::uint64_t> callback_of(const CopyStub& stub) {
        // The variable holds the stub's address in hex, and the stub's third 8-byte word is the
        // callback. Without the variable the answer is nullopt; a stub that is there but has
        // nothing to call gives 0. The tests tell these two apart: never hooked, or hooked and
        // silenced.
        char named[40] = {};
        if (GetEnvironmentVariableA(stub.variable, named, sizeof named) == 0)
            return std::nullopt;
        const auto* page =
            reinterpret_cast<const std::uint64_t*>(std::strtoull(named, nullptr, 16));
        return page[2];
    }
};

// Both copies have to come out alike although their sources differ: the first job is given a
// snapshot of the game's own pose, the second keeps the source it was made with. A fit left out of
// one copy, or put in twice, would miss the numbers below.
TEST_F(CopyHooksTest, HerSleevesCopiesGetHerWidenedShouldersAndTurnedArms) {
    data.write("presets/lucia_14.ini",
               "lucia.body.belly_fat=80\r\nlucia.fit.shoulder_w=3\r\nlucia.fit.arms_out=10\r\n");
    play_lucia(kHigh, kMax);
    game.dress(lucia, {});
    const standin::PoseJobView jobs = game.add_pose_jobs(lucia, kOwner, 2);
    game.run_frame();
    // A copy made before the pose hook's turn: the game's own pose.
    const std::vector<std::byte> games_pose(jobs.buffer, jobs.buffer + jobs.buffer_size);
    // The job reads through this pointer in the later frames, so games_pose has to live until they
    // are done.
    standin::put(jobs.copy_jobs[0] + standin::kCopySourceField, games_pose.data());
    start();
    frames(3);
    const standin::SkeletonView skeleton = game.skeleton(lucia);
    for (const float side : {1.0f, -1.0f}) {
        const int upper_arm = skeleton.bone(side > 0 ? "skel_l_upperarm" : "skel_r_upperarm");
        for (const std::byte* copy : jobs.copies) {
            const auto joint = standin::get<Float3>(copy + jobs.translation_at(upper_arm));
            EXPECT_NEAR(joint[0], 0.18f, 1e-6f);
            // The bone's x axis turned by its rotation gives the arm's direction. The third
            // component has opposite signs left and right, so side brings both arms to one angle:
            // d = (0.407, _, 0.914) on the left and (0.407, _, -0.914) on the right both give 24
            // degrees.
            const Float3 d = standin::turn(
                standin::get<standin::Float4>(copy + jobs.rotation_at(upper_arm)), {1, 0, 0});
            EXPECT_NEAR(std::atan2(d[0], side * d[2]) * 57.29578f, 24, 0.01f) << "arms out 10";
        }
    }
    frames(8); // the summary line, 1.5 seconds after the fit's line
    const std::optional<std::string> summary =
        first_logged(starting_with("clothes: moved off the body"));
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->find("arms in the frame: 0,"), std::string::npos) << *summary;
    EXPECT_EQ(summary->find("in copies: 0,"), std::string::npos) << *summary;
}

TEST_F(CopyHooksTest, HookedWithThePoseHookSilencedAtShutdownAndHookedAgainAtTheNextStart) {
    start_in_a_tshirt();
    frames(3);
    EXPECT_EQ(count_logged(kHooked), 1);
    std::vector<std::vector<std::uint8_t>> patched;
    for (const CopyStub& stub : kStubs) {
        SCOPED_TRACE(stub.variable);
        ASSERT_NE(callback_of(stub).value_or(0), 0u);
        patched.push_back(routine_bytes(stub));
        EXPECT_EQ(patched.back()[0], 0xFF) << "a jump to the stub";
    }
    stop();
    for (std::size_t i = 0; i < std::size(kStubs); ++i) {
        SCOPED_TRACE(kStubs[i].variable);
        // An optional without a value isn't equal to 0, so this also needs the variable to still
        // name the stub after the stop.
        EXPECT_EQ(callback_of(kStubs[i]), 0u) << "passes straight through";
        EXPECT_EQ(routine_bytes(kStubs[i]), patched[i]) << "the patch stays";
    }
    EXPECT_FALSE(logged(starting_with("unload: ")));

    start();
    frames(3);
    // The log runs on across the stop, so two lines mean one for each start.
    EXPECT_EQ(count_logged(kHooked), 2);
    for (std::size_t i = 0; i < std::size(kStubs); ++i) {
        SCOPED_TRACE(kStubs[i].variable);
        EXPECT_NE(callback_of(kStubs[i]).value_or(0), 0u);
        EXPECT_EQ(routine_bytes(kStubs[i]), patched[i]) << "nothing patched twice";
    }
}

TEST_F(CopyHooksTest, AnotherModsHookOnThePoseJobKeepsTheCopiesOutAndThePoseHookIn) {
    // Has to come before the start, which compares the routine's first bytes before it hooks
    // anything.
    game.change_site_byte(standin::kPoseJobOffset + 3);
    const std::vector<std::uint8_t> copy_job = routine_bytes(kStubs[1]);
    start_in_a_tshirt();
    frames(3);
    EXPECT_EQ(count_logged("clothes: the pose's copies can't be had: not where 1.0.2.1 has it, "
                           "or hooked by another mod"),
              1);
    EXPECT_EQ(routine_bytes(kStubs[1]), copy_job) << "the copy job is not hooked either";
    EXPECT_FALSE(callback_of(kStubs[1]).has_value());
    EXPECT_EQ(count_logged(starting_with("clothes: pose hook in place")), 1);
    EXPECT_FALSE(logged(starting_with("clothes size and shoulder width can't run")));
    game.restore_sites();
}

// A patch would rewrite instructions the held thread is still running, so the plug-in has to give
// up on the hook and leave the bytes as they are.
TEST_F(CopyHooksTest, AThreadInsideThePoseJobsFirstBytesKeepsTheCopiesOutForTheProcess) {
    play_lucia(kHigh, kHigh5);
    game.dress(lucia, standin::outfit_of({standin::tshirt()}));
    const standin::PoseJobView jobs = game.add_pose_jobs(lucia, kOwner, 1);
    game.hold_thread_in_pose_job(jobs.job);
    const std::vector<std::uint8_t> pose_job = routine_bytes(kStubs[0]);
    start();
    frames(3);
    EXPECT_EQ(
        count_logged("clothes: the pose's copies can't be had: a game thread stayed inside it"), 1);
    EXPECT_EQ(routine_bytes(kStubs[0]), pose_job);
    EXPECT_EQ(count_logged(starting_with("clothes: pose hook in place")), 1);
    game.release_held_thread();
    frames(30);
    // The line for a hook put in begins with the same words as the one for giving up, so a later
    // success in these 30 frames (7.5 seconds) would make the count two.
    EXPECT_EQ(count_logged(starting_with("clothes: the pose's copies")), 1) << "tried once";
    EXPECT_EQ(routine_bytes(kStubs[0]), pose_job);
}

} // namespace
} // namespace ampleform::testing
