// The clothes fit on the tick, against a game of tables: which peds are
// fitted, when the records are made again and what they keep, the pose
// hook's retries, a fault while posing, the lines it logs.
#include "clothes/clothes_fit.h"
#include "fit_skeleton_fake.h"
#include "garment_sizes.h"
#include "support/recording_host.h"

#include <deque>
#include <gtest/gtest.h>
#include <map>

namespace ampleform {
namespace {

using testing::FakeBone;
using testing::FakePiece;
using testing::FakeSkeleton;

// Both peds are bare keys into the fake game's maps and are never dereferenced, so a value counts
// here as long as it is distinct and not reused by a test that adds peds of its own.
constexpr std::uintptr_t kLucia = 0x7000100;
constexpr std::uintptr_t kJason = 0x7000200;
// The one install answer that is tried again. The fit tells it from other reasons by this text, so
// the wording here has to match the hook's to the letter.
constexpr const char* kStayedInside = "a game thread stayed inside the pose routine";

// A skeleton of a body and a top over it.
const std::vector<FakePiece> kDressed = {
    {{{"SKEL_ROOT"}, {"BM_Stomach"}}},
    {{{"gm_U01_C_Spine1_CF"}, {"gm_U01_C_Spine1_L"}}},
};

// Each method answers from a public table that a test edits between frames, and counts its calls.
// Since skeleton() is asked for once per fitted ped and rebuild, the count in skeletons is the
// number of rebuilds while Lucia is the one ped listed.
class FakeClothesGame : public ClothesGame {
  public:
    bool pose_hook_ready() override { return hook_ready; }
    const char* install_pose_hook() override {
        ++installs;
        // An empty answer means the hook went in, so a test that queues no answers gets a
        // successful install. Each call uses up one queued answer.
        const char* answer = "";
        if (!install_answers.empty()) {
            answer = install_answers.front();
            install_answers.pop_front();
        }
        hook_ready = answer[0] == '\0';
        return answer;
    }
    std::optional<FitCandidate> read_candidate(std::uintptr_t ped) override {
        ++reads;
        const auto found = peds.find(ped);
        // A ped missing from the table has no skeleton to fit, which is told by an empty optional
        // and not by a candidate full of zeros.
        if (found == peds.end())
            return std::nullopt;
        FitCandidate candidate;
        candidate.ped = ped;
        candidate.pose_object = found->second;
        candidate.bone_count = 4;
        candidate.transform_count = 4;
        // The hash is derived from the pose object, so changing a ped's entry in peds changes both
        // together, as another skeleton would.
        candidate.skeleton_hash = found->second * 31;
        return candidate;
    }
    std::unique_ptr<FitSkeleton> skeleton(const FitCandidate&) override {
        ++skeletons;
        return std::make_unique<FakeSkeleton>(dressed);
    }
    WornGarments worn_garments(const FitCandidate& candidate, FitSkeleton&) override {
        // The lookup adds an empty entry for a ped with none, so a ped a test never dressed wears
        // nothing.
        return worn[candidate.ped];
    }
    void refresh_copy_slots(std::span<const std::uintptr_t> kept) override {
        // The span is copied because it belongs to the caller. Each call adds a list, even an
        // empty one, so both the number of calls and what each one kept can be checked.
        refreshes.emplace_back(kept.begin(), kept.end());
    }

    std::vector<FakePiece> dressed = kDressed;
    bool hook_ready = false;
    std::deque<const char*> install_answers;
    int installs = 0;
    int reads = 0;
    int skeletons = 0;
    std::vector<std::vector<std::uintptr_t>> refreshes;
    std::map<std::uintptr_t, std::uintptr_t> peds{{kLucia, 0x9000000}, {kJason, 0x9100000}};
    std::map<std::uintptr_t, WornGarments> worn;
};

// The numbers are percentages: a size of 5 is logged as +5.0% and 8 gives an entry a gain of 0.08.
// under and love are how far the body below is held in, so 30 is logged as belly -30.0%.
WornGarments tshirt(float size, float under = 0, float love = 0) {
    WornGarments worn;
    worn.present[GarmentSlot::top] = true;
    worn.garment[GarmentSlot::top] = "p_lucia_tshirt_fb1_005_v2";
    worn.settings[GarmentSlot::top] = testing::garment_sizes(size);
    worn.under = under;
    worn.love = love;
    return worn;
}

// Values of a body at Max, in centimetres, degrees and percent. Stage 12 takes nine tenths of most
// of them: 3 cm of shoulder width becomes 2.7, 10 degrees become 9 and a swing of 40 becomes 36%.
// The arm gaps are used whole.
std::shared_ptr<const MaxBody> body_at_max() {
    auto body = std::make_shared<MaxBody>();
    body->loaded = true;
    body->shoulder_width = 3;
    body->arms_out = 10;
    body->arm_gap_with_muscle = 2;
    body->arm_gap_no_muscle = 4;
    body->belly_swing = 40;
    return body;
}

class ClothesFitTest : public ::testing::Test {
  protected:
    // fit is built on references to the tables, counters and states, so those three must stay
    // declared before it: members are made in the order of declaration and destroyed in reverse.
    // Jason's body is left not loaded, and the hook is ready, so tests about installing have to
    // switch hook_ready off first.
    ClothesFitTest() : tables(std::make_unique<PoseTables>()), fit(*tables, counters, states) {
        settings.played = Character::lucia;
        settings.bodies[Character::jason] = std::make_shared<MaxBody>();
        settings.bodies[Character::lucia] = body_at_max();
        game.hook_ready = true;
        game.worn[kLucia] = tshirt(5, 30);
    }

    void frame(std::vector<ClothesEntry> list, double seconds = 0.05) {
        // The fit sees the clock as it was before the step. The first frame therefore runs at 10
        // and leaves now at 10.05, which is why waiting until now + 0.01 runs exactly one frame.
        fit.fit_clothes(list, settings, now, game);
        now += seconds;
    }
    // Frames of Lucia at a stage until the clock has passed until.
    void frames_until(double until, int stage = 12) {
        frames_until(until, {{kLucia, Character::lucia, stage}});
    }
    void frames_until(double until, const std::vector<ClothesEntry>& list) {
        // The callers work out until from now before the loop starts, so it stays put while each
        // frame moves the clock on.
        while (now < until)
            frame(list);
    }
    std::string fit_now() const { return clothes_fit_now_text(fit.fit_now(settings.clothes_fit)); }

    testing::RecordingHost host;
    std::unique_ptr<PoseTables> tables;
    FitCounters counters;
    std::array<FitState, kMostFitStates> states{};
    ClothesFit fit;
    FitSettings settings;
    FakeClothesGame game;
    double now = 10;
};

TEST_F(ClothesFitTest, OnlyStagesFromChubby1OnAreFittedAndChubby1GetsATenth) {
    // Two ways to be left out: Lucia's stage is one below the first that is fitted, and Jason's is
    // high enough but has no character. Neither ped is even read from the game.
    frame({{kLucia, Character::lucia, 3}, {kJason, Character::none, 9}});
    EXPECT_EQ(tables->published(), nullptr);
    EXPECT_EQ(game.reads, 0);
    EXPECT_EQ(fit_now(), "none at this stage");

    frame({{kLucia, Character::lucia, 4}});
    const PoseTable* table = tables->published();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->count, 1);
    EXPECT_EQ(table->records[0].pose_object, 0x9000000u);
    EXPECT_EQ(table->records[0].bone_count, 4);
    EXPECT_EQ(table->records[0].skeleton_hash, std::uint64_t{0x9000000} * 31);
    // A tenth of the body at Max: 3 cm of shoulder width gives 0.3 and 10 degrees of arms out give
    // 1. The two lengths in millimetres come from the counters, which no pose has raised yet.
    EXPECT_EQ(fit_now(), "off the body 0.0 mm, skin in 0.0 mm, shoulders +0.3 cm, arms out 1 deg");
}

TEST_F(ClothesFitTest, OfNinePedsTheFirstEightAreFitted) {
    std::vector<ClothesEntry> list;
    for (std::uintptr_t i = 0; i < 9; ++i) {
        const std::uintptr_t ped = 0x8000000 + 0x1000 * i;
        game.peds[ped] = 0xA000000 + 0x1000 * i;
        list.push_back({ped, Character::lucia, 8});
    }
    frame(list);
    ASSERT_NE(tables->published(), nullptr);
    EXPECT_EQ(tables->published()->count, 8);
    // Records follow the order of the list, so the eighth is the ped with i = 7. The ninth is
    // dropped before it is read, which keeps the reads at eight.
    EXPECT_EQ(tables->published()->records[7].pose_object, 0xA007000u);
    EXPECT_EQ(game.reads, 8);
}

TEST_F(ClothesFitTest, AThreadInsideThePoseRoutineIsWaitedOutThreeTimesTheFourthEndsTheFit) {
    game.hook_ready = false;
    game.install_answers = {kStayedInside, kStayedInside, kStayedInside, kStayedInside};
    // With a try every 5 seconds from the first frame, the tries fall at 0, 5, 10 and 15 seconds;
    // the extra tenth lets the last one in. The first three leave no line in the log, as the
    // single expected line shows.
    frames_until(now + 15.1);
    EXPECT_EQ(game.installs, 4) << "every 5 seconds";
    EXPECT_EQ(host.log, std::vector<std::string>{std::string("clothes size and shoulder width "
                                                             "can't run: ") +
                                                 kStayedInside});
    EXPECT_EQ(tables->published(), nullptr);
    // Six more tries would fit in these 30 seconds if the fit had not given up for good.
    frames_until(now + 30);
    EXPECT_EQ(game.installs, 4) << "off until the game is restarted";
    EXPECT_EQ(fit_now(), std::string("off: ") + kStayedInside);
}

TEST_F(ClothesFitTest, AnyOtherReasonEndsTheFitAtOnce) {
    game.hook_ready = false;
    game.install_answers = {"the game's pose routine is hooked by another mod (Kindler's "
                            "face/fit/bounce?)"};
    // Ten seconds would hold a second try if this reason were treated like a thread inside the
    // routine. No skeleton is made either: without the hook there is nothing to fit for.
    frames_until(now + 10);
    EXPECT_EQ(game.installs, 1);
    EXPECT_EQ(host.log, std::vector<std::string>{
                            "clothes size and shoulder width can't run: the game's pose routine "
                            "is hooked by another mod (Kindler's face/fit/bounce?)"});
    EXPECT_EQ(game.skeletons, 0);
}

TEST_F(ClothesFitTest, AfterAFaultWhilePosingTheFitStopsAndSaysSoOnce) {
    frames_until(now + 1);
    ASSERT_NE(tables->published(), nullptr);
    // The fault is raised on the tables, where the pose side would leave it, and the fit learns of
    // it on its next frame.
    tables->fault_while_posing();
    const int made = game.skeletons;
    // About a hundred frames pass here, so a line logged per frame or a rebuild by the
    // three-second timer would show up in the counts below.
    frames_until(now + 5);
    EXPECT_EQ(host.count_logged("clothes: a fault while posing: clothes size and shoulder width "
                                "are off until restart"),
              1);
    EXPECT_EQ(tables->published(), nullptr);
    EXPECT_EQ(game.skeletons, made);
    EXPECT_EQ(fit_now(), "off after a fault (restart)");
}

TEST_F(ClothesFitTest, RecordsAreMadeAgainEveryThreeSecondsAndWhenSomethingChanges) {
    // One frame makes the first records, and the three seconds count from it.
    frames_until(now + 0.01);
    EXPECT_EQ(game.skeletons, 1);
    frames_until(now + 2.9);
    EXPECT_EQ(game.skeletons, 1) << "nothing changed";
    // A look reads the candidate but makes no skeleton. In 2.95 seconds at one look per 0.25 there
    // are about twelve, while a look per frame would be near sixty.
    EXPECT_LE(game.reads, 13) << "a look at the skeletons every 0.25 seconds";
    frames_until(now + 0.25);
    EXPECT_EQ(game.skeletons, 2) << "three seconds on";

    // A new stage doesn't raise the change counter, so it is picked up at the next look, at most a
    // quarter of a second later.
    frames_until(now + 0.5, 13); // a stage more
    EXPECT_EQ(game.skeletons, 3);
    ++settings.change_counter; // a size changed on the Clothes page
    frame({{kLucia, Character::lucia, 13}}, 0.02);
    EXPECT_EQ(game.skeletons, 4) << "at once, no check time waited for";
    // This second change comes 0.02 seconds after a rebuild and has to wait. It must not be
    // forgotten while it waits, or the last frames below would leave the count at 4.
    ++settings.change_counter;
    frame({{kLucia, Character::lucia, 13}}, 0.02);
    EXPECT_EQ(game.skeletons, 4) << "never within 0.1 seconds of the last";
    frames_until(now + 0.15, 13);
    EXPECT_EQ(game.skeletons, 5) << "and then it is";
}

TEST_F(ClothesFitTest, ARebuildKeepsWhatThePosesSawAndWrote) {
    frames_until(now + 0.01);
    PoseTable* table = tables->published();
    ASSERT_NE(table, nullptr);
    // The record is changed through the published table, as a pose would do it between two ticks.
    // The reference is still read after the rebuild, which goes into another table and leaves this
    // one's entry count as it was.
    FitRecord& record = table->records[0];
    ASSERT_GT(record.entry_count, 0);
    // What was written last has to reach the new table. A pose that finds its own output in a bone
    // must recognise it, or it would take the moved translation for the game's and move it a
    // second time.
    for (FitEntry& entry : record.in_use()) { // as the pose hook leaves them
        entry.source_translation = {0, 0, 0.2f};
        entry.written_translation = {0, 0, 0.21f};
        entry.translation_written = true;
    }
    game.worn[kLucia] = tshirt(8, 30); // the top's size changed
    ++settings.change_counter;
    frames_until(now + 0.2);
    const PoseTable* rebuilt = tables->published();
    ASSERT_NE(rebuilt, table);
    ASSERT_EQ(rebuilt->records[0].entry_count, record.entry_count);
    for (const FitEntry& entry : rebuilt->records[0].in_use()) {
        EXPECT_TRUE(entry.translation_written);
        EXPECT_EQ(entry.written_translation, (Vec3{0, 0, 0.21f}));
    }
    // Just the pose's own findings are carried over: the gain comes from the new settings, 8%
    // giving 0.08, and not from the old entry.
    EXPECT_FLOAT_EQ(rebuilt->records[0].entries[0].gain, 0.08f) << "with the new size";
}

TEST_F(ClothesFitTest, ThePosesCopiesGoOnOnlyForTheSkeletonsFittedBeforeAndNow) {
    using Kept = std::vector<std::vector<std::uintptr_t>>;
    frames_until(now + 0.01);
    // This is one call with an empty list, which is not the same as no call: slots left from
    // before are dropped even when there is nothing to keep.
    EXPECT_EQ(game.refreshes, Kept{{}}) << "nothing was fitted before";
    frames_until(now + 3.5);
    EXPECT_EQ(game.skeletons, 2);
    EXPECT_EQ(game.refreshes.size(), 1u) << "made again with the same skeletons";

    const std::vector<ClothesEntry> both = {{kLucia, Character::lucia, 12},
                                            {kJason, Character::jason, 9}};
    frames_until(now + 0.3, both);
    // Jason is fitted now but wasn't before, so the list holds the skeletons common to both tables
    // and his is not in it yet.
    EXPECT_EQ(game.refreshes.back(), std::vector<std::uintptr_t>{0x9000000});
    // Lucia's stage goes from 12 to 13 with the same two skeletons. Unlike the rebuild by the
    // timer above, this one does refresh the slots, and both skeletons stay.
    frames_until(now + 0.3, {{kLucia, Character::lucia, 13}, {kJason, Character::jason, 9}});
    EXPECT_EQ(game.refreshes.back(), (std::vector<std::uintptr_t>{0x9000000, 0x9100000}))
        << "a stage more keeps the skeleton";
    game.peds[kLucia] = 0x9200000; // another skeleton for her
    frames_until(now + 0.3, both);
    // Lucia's old skeleton is no longer fitted and her new one wasn't fitted before, so neither is
    // kept although the ped is the same.
    EXPECT_EQ(game.refreshes.back(), std::vector<std::uintptr_t>{0x9100000});
    EXPECT_EQ(game.refreshes.size(), 4u);
}

TEST_F(ClothesFitTest, EachSkeletonKeepsItsStateAndAStateIsNeverTakenFromASkeletonStillPosed) {
    // All but one state already belong to skeletons the poses may still use.
    PoseTable& posed = tables->take_next();
    posed.count = 0;
    // The loop stops one short, leaving the last state without an owner. Every other state is
    // named by a record of the table about to be published, so taking one would pull it from under
    // a pose.
    for (std::size_t i = 0; i + 1 < kMostFitStates; ++i) {
        states[i].pose_object = 0x5000000 + i;
        states[i].least_angle = {20, 30};
        posed.records[static_cast<std::size_t>(posed.count++)].pose_object = 0x5000000 + i;
    }
    tables->publish(posed);
    frames_until(now + 0.01);
    const FitRecord& lucia = tables->published()->records[0];
    ASSERT_EQ(lucia.state, &states.back());
    EXPECT_EQ(lucia.state->pose_object, 0x9000000u);
    // A state taken up starts with neither arm pushed, so no angle from an earlier owner can turn
    // the new skeleton's arms.
    EXPECT_EQ(lucia.state->least_angle, (std::array<float, 2>{kArmNotPushed, kArmNotPushed}));
    EXPECT_FLOAT_EQ(lucia.shoulder_width, 0.9f * 0.03f) << "High 5 is nine tenths of Max";
    // The record holds metres and radians: 2.7 cm becomes 0.027 and 9 degrees become about 0.157.
    EXPECT_FLOAT_EQ(lucia.arms_out, 0.9f * 10 * 0.017453292f);
    EXPECT_TRUE(tables->published()->active);

    lucia.state->least_angle = {12, 14}; // as the poses leave it
    const auto both_until = [&](double until) {
        while (now < until)
            frame({{kLucia, Character::lucia, 12}, {kJason, Character::jason, 12}});
    };
    both_until(now + 0.3);
    const PoseTable* both = tables->published();
    ASSERT_EQ(both->count, 2);
    EXPECT_EQ(both->records[0].state, &states.back()) << "Lucia keeps hers";
    // A skeleton that goes on being fitted keeps the angles its poses found; resetting them at
    // each rebuild would lose what the arms were last pushed to.
    EXPECT_EQ(states.back().least_angle, (std::array<float, 2>{12, 14}));
    EXPECT_EQ(both->records[1].state, &states[0])
        << "the skeletons of the table posed before are no longer in use";
    // The first state could be taken this time because the table that named its old skeleton was
    // replaced one rebuild earlier. The angles 20 and 30 it held are cleared along with the change
    // of owner.
    EXPECT_EQ(states[0].pose_object, 0x9100000u);
    EXPECT_EQ(states[0].least_angle, (std::array<float, 2>{kArmNotPushed, kArmNotPushed}))
        << "made afresh";
}

// The belly's swing is the stage's share of the body's; its spring follows
// the body's softness and settling, or the defaults for a body not loaded.
TEST_F(ClothesFitTest, TheBellySwingsByTheStagesShareOfTheBodyWhileItsSwitchIsOn) {
    const FakeBone stomach{.name = "BM_Stomach", .parent = "SKEL_ROOT"};
    const FakeBone stomach_low{.name = "BM_Stomach_low", .parent = "SKEL_ROOT"};
    game.dressed = {{{{"SKEL_ROOT"}, stomach, stomach_low}}};
    // body_at_max() hands out a const body, so the softness and settling are set on a copy before
    // it goes into the settings.
    auto body = std::make_shared<MaxBody>(*body_at_max());
    body->belly_softness = 100;
    body->belly_settling = 100;
    settings.bodies[Character::lucia] = body;
    const auto both_until = [&](double until) {
        while (now < until)
            frame({{kLucia, Character::lucia, 12}, {kJason, Character::jason, 12}});
    };
    both_until(now + 0.01);
    PoseTable* table = tables->published();
    ASSERT_EQ(table->count, 2);
    FitRecord& lucia = table->records[0];
    // A swing of 40% at Max times nine tenths gives 0.36. The frequency and damping below are not
    // scaled by the stage: they come straight from a softness and settling of 100.
    EXPECT_FLOAT_EQ(lucia.belly_amount, 0.9f * 0.4f) << "High 5 is nine tenths of Max";
    EXPECT_FLOAT_EQ(lucia.spring_frequency, 1.8f);
    EXPECT_FLOAT_EQ(lucia.damping_ratio, 0.1f);
    ASSERT_NE(lucia.state, nullptr);
    ASSERT_EQ(lucia.belly_follow_count, 2);
    const FitRecord& jason = table->records[1];
    EXPECT_EQ(jason.belly_amount, 0) << "his body is not loaded";
    EXPECT_FLOAT_EQ(jason.spring_frequency, 3.0f);
    EXPECT_FLOAT_EQ(jason.damping_ratio, 0.3f);
    EXPECT_EQ(jason.belly_follow_count, 0);

    // Both stomach bones are marked as moved, so the rebuild has to carry a follow entry over by
    // its bone, like the fit entries.
    for (BellyFollowEntry& entry : lucia.belly_follow_in_use()) { // as the poses leave them
        entry.written = true;
        entry.written_translation = {0.01f, 0, 0};
    }
    both_until(now + 3.1); // rebuilt
    ASSERT_NE(tables->published(), table);
    const FitRecord& rebuilt = tables->published()->records[0];
    ASSERT_EQ(rebuilt.belly_follow_count, 2);
    EXPECT_TRUE(rebuilt.belly_follow[1].written);
    EXPECT_EQ(rebuilt.belly_follow[1].written_translation, (Vec3{0.01f, 0, 0}));

    settings.belly_physics = false;
    // Raising the counter makes the switch take effect within the 0.2 seconds given here, without
    // waiting for the three-second timer.
    ++settings.change_counter;
    both_until(now + 0.2);
    EXPECT_EQ(tables->published()->records[0].belly_amount, 0);
    EXPECT_EQ(tables->published()->records[0].belly_follow_count, 0);
}

TEST_F(ClothesFitTest, TheArmGapIsTheBodysForHerMuscleInMetresAtEveryStage) {
    const auto gap_after_a_rebuild = [&](int stage) {
        // The muscle and arm switches below are changed without raising the change counter, so
        // each case waits out the timer. The wait also makes sure the gap read belongs to the new
        // settings.
        frames_until(now + 3.1, stage); // a rebuild at least every 3 seconds
        return tables->published()->records[0].arm_gap;
    };
    EXPECT_FLOAT_EQ(gap_after_a_rebuild(12), 0.04f) << "without muscle";
    EXPECT_FLOAT_EQ(gap_after_a_rebuild(4), 0.04f) << "Chubby 1 too: not a share of it";
    settings.muscle[Character::lucia] = 1;
    EXPECT_FLOAT_EQ(gap_after_a_rebuild(12), 0.02f) << "with muscle";
    settings.arms_avoid_hips = false;
    // Off is a marker of its own and is compared exactly; a gap of a set width would mean the arms
    // are still kept off the hips.
    EXPECT_EQ(gap_after_a_rebuild(12), kArmGapOff);
}

TEST_F(ClothesFitTest, EachCharactersLineIsLoggedWhenItChangesAndTheSummaryFollows) {
    settings.muscle[Character::lucia] = 1;
    frames_until(now + 0.01);
    const std::string lucia_line =
        "clothes: Lucia stage High 5: shoulder width 2.70 cm, arms out 9.0 deg, arm gap 2.00, "
        "belly physics 36%, top p_lucia_tshirt_fb1_005_v2 +5.0% belly +0.0%, under: belly -30.0% "
        "chest -0.0% butt -0.0% arms -0.0%, hips -0.0%, love handles -0.0% (1 skeleton, 3 bones)";
    // The skeletons here have no hip bones: said once, for the first.
    EXPECT_EQ(host.log,
              (std::vector<std::string>{
                  "arms off the hips: Lucia's skeleton has not all the bones for it", lucia_line}));
    counters.moved_off = 0.004f;
    // frame() has already moved the clock on by 0.05, so this steps back to the moment the line
    // was logged. The two waits below then fall just before and just after 1.5 seconds.
    const double logged_at = now - 0.05;
    frames_until(logged_at + 1.45);
    EXPECT_EQ(host.log.size(), 2u);
    frames_until(logged_at + 1.55);
    EXPECT_EQ(host.log.back(),
              "clothes: moved off the body by up to 4.0 mm, the skin under them in by up to 0.0 "
              "mm; arms in the frame: 0, in copies: 0, turned: 0, belly swung by up to 0.0 mm");
    frames_until(now + 5);
    EXPECT_EQ(host.log.size(), 3u) << "rebuilds since changed no line";

    // Jason comes along: his line, and Lucia's again for the count of skeletons.
    host.log.clear();
    while (host.log.empty())
        frame({{kLucia, Character::lucia, 12}, {kJason, Character::jason, 5}});
    // Lucia's own values are unchanged, but the skeleton count is part of her line, so going from
    // 1 to 2 makes it a changed line. Jason's skeleton lacks the hip bones too and adds no third
    // line.
    EXPECT_EQ(host.log.size(), 2u);
    EXPECT_EQ(host.log[0].substr(0, 40), "clothes: Jason stage Chubby 2: shoulder ");
    EXPECT_TRUE(host.log[0].ends_with("(2 skeletons, 3 bones)")) << host.log[0];
    EXPECT_TRUE(host.log[1].ends_with("(2 skeletons, 3 bones)")) << host.log[1];
}

TEST_F(ClothesFitTest, TheSummaryFollowsAlsoWhenEveryFrameLooksAtTheSkeletons) {
    // These six frames run at 0 to 1.25 seconds after the line, so the summary isn't due yet; the
    // seventh runs at 1.5. Frames that are busy with a look must not keep putting it off.
    for (int i = 0; i < 6; ++i) // a quarter of a second a frame: each one a look
        frame({{kLucia, Character::lucia, 12}}, 0.25);
    ASSERT_EQ(host.log.size(), 2u); // the arms' missing hip bones, and the line
    frame({{kLucia, Character::lucia, 12}}, 0.25);
    EXPECT_EQ(host.log.size(), 3u) << "1.5 seconds after the line";
    EXPECT_TRUE(host.log.back().starts_with("clothes: moved off the body by up to "));
}

TEST_F(ClothesFitTest, LoveHandlesHeldInAndThePagesGarmentsLastUntilTheFitStops) {
    game.worn[kLucia] = tshirt(5, 0, 40);
    frames_until(now + 0.01);
    // The 40 is passed on whole, not as the stage's nine tenths. A ped that isn't fitted gets 0.
    EXPECT_FLOAT_EQ(fit.love_hold_in(kLucia), 40);
    EXPECT_EQ(fit.love_hold_in(kJason), 0);
    ASSERT_NE(fit.page_garments(), nullptr);
    EXPECT_EQ(fit.page_garments()->garment[GarmentSlot::top], "p_lucia_tshirt_fb1_005_v2");
    counters.moved_off = 0.01f;

    settings.clothes_fit = false;
    // One frame right after the last is enough: the switch is obeyed without waiting for a look or
    // a raised change counter. The counters are cleared as well, so old millimetres don't show
    // when the fit is switched on again.
    frame({{kLucia, Character::lucia, 12}});
    EXPECT_EQ(tables->published(), nullptr);
    EXPECT_EQ(fit.love_hold_in(kLucia), 0);
    EXPECT_EQ(fit.page_garments(), nullptr);
    EXPECT_EQ(counters.moved_off.load(), 0);
    EXPECT_EQ(fit_now(), "switched off");
}

} // namespace
} // namespace ampleform
