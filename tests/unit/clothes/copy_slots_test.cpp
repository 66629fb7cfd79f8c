// The copies of a pose the game's jobs make: what a pose job leaves in its
// owner's slot and what each copy gets from it (widened shoulders, turned
// arms), the copies left alone, and the bytes never written.
#include "clothes/copy_slots.h"
#include "clothes/job_buffer.h"

#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace ampleform {
namespace {

// Bone indices in the skeleton. Those left over, such as bone 1, are in no copy and serve as the
// bones a map doesn't place.
constexpr std::int32_t kLeftUpper = 3, kLeftForearm = 4, kRightUpper = 5, kRightForearm = 6;
constexpr std::int32_t kBones = 8;
constexpr Vec3 kLeftRest{0.15f, 0, 0};
constexpr Vec3 kRightRest{-0.15f, 0, 0};
// Each shoulder joint moves outward by the record's 0.03 m: 0.15 becomes 0.18 on the left and
// -0.15 becomes -0.18 on the right.
constexpr Vec3 kLeftWidened{0.18f, 0, 0};
constexpr Vec3 kRightWidened{-0.18f, 0, 0};
constexpr std::uintptr_t kPoseObject = 0x5000000;
constexpr std::uint64_t kOwner = 0x7F0012340000;
constexpr float kDegrees = 57.29578f;
// The copy's bytes; the buffer has as many again past them.
constexpr std::uint32_t kCopyBytes = 4 * 8 * sizeof(float);
// As an offset, this marks a bone the buffer doesn't hold. Offsets count floats, and a copy here
// has 32.
constexpr std::uint16_t kOutOfBuffer = 0x8000;

// An arm hanging straight down in its clavicle's frame.
Quat hanging(float side) {
    constexpr float kHalf = 0.70710678f;
    // A quarter turn about y, in opposite directions for the two sides. It takes the arm's own x
    // axis to +z on the left and to -z on the right, which arm_angle() reads as 0 degrees on both.
    return {0, -side * kHalf, 0, kHalf};
}

// The arm angle of the upper arm's rotation, in degrees.
float arm_angle(const Quat& upper_arm, float side) {
    const Vec3 d = rotate(upper_arm, {1, 0, 0});
    // Multiplying z by the side folds the right arm onto the left, so one formula measures both.
    // An arm hanging straight gives atan2(0, 1), which is 0, and the angle grows as the arm's end
    // moves towards +x.
    return std::atan2(d.x, side * d.z) * kDegrees;
}

// An index map of the skeleton's bones: the four arm bones in the order
// given, each with its rotation and then its translation, eight floats a bone.
struct IndexMap {
    std::array<std::uint8_t, kIndexMapEntrySize * kBones> bytes{};

    explicit IndexMap(std::initializer_list<std::int32_t> order) {
        // Every bone starts as not in the buffer, and the loop after it places just those named.
        // With the order 3, 4, 5, 6 the rotations start at floats 0, 8, 16 and 24 and the
        // translations at 4, 12, 20 and 28.
        for (std::int32_t bone = 0; bone < kBones; ++bone)
            set(bone, kOutOfBuffer, kOutOfBuffer);
        std::uint16_t at = 0;
        for (const std::int32_t bone : order) {
            set(bone, static_cast<std::uint16_t>(at + 4), at);
            at = static_cast<std::uint16_t>(at + 8);
        }
    }
    void set(std::int32_t bone, std::uint16_t translation, std::uint16_t rotation) {
        std::uint8_t* entry = &bytes[kIndexMapEntrySize * static_cast<std::size_t>(bone)];
        // The fields lie inside a plain byte array, so they are copied in with memcpy, which needs
        // no alignment of the entry.
        std::memcpy(entry + kIndexMapTranslationField, &translation, sizeof translation);
        std::memcpy(entry + kIndexMapRotationField, &rotation, sizeof rotation);
    }
    // The address points into this object, so a map has to outlive, without moving, the calls it
    // is handed to.
    std::uintptr_t address() const { return reinterpret_cast<std::uintptr_t>(bytes.data()); }
};

// A copy buffer with a margin past the copy that nothing may write.
struct CopyBuffer {
    // Twice the copy's 128 bytes, all zero at first. The second half is the margin, and comparing
    // whole buffers shows a write there too.
    alignas(16) std::array<float, 2 * kCopyBytes / sizeof(float)> floats{};

    std::uintptr_t address() const { return reinterpret_cast<std::uintptr_t>(floats.data()); }
    // The arms as the game copies a pose, laid out by map.
    void lay_out(const IndexMap& map, const Vec3& left, const Vec3& right,
                 float left_angle_turned = 0) {
        const Quat forearm{};
        put(map, kLeftUpper, JobPart::translation, left);
        put(map, kRightUpper, JobPart::translation, right);
        const float half = left_angle_turned / kDegrees / 2;
        put(map, kLeftUpper, Quat{0, std::sin(half), 0, std::cos(half)} * hanging(1));
        put(map, kRightUpper, hanging(-1));
        put(map, kLeftForearm, forearm);
        put(map, kRightForearm, forearm);
    }
    void put(const IndexMap& map, std::int32_t bone, JobPart part, const Vec3& value) {
        // The offset is used without a check, so a test may put or read just the bones its map
        // places.
        set_job_value(address(), *job_offset(map.address(), bone, part), value);
    }
    void put(const IndexMap& map, std::int32_t bone, const Quat& value) {
        set_job_value(address(), *job_offset(map.address(), bone, JobPart::rotation), value);
    }
    Vec3 translation(const IndexMap& map, std::int32_t bone) const {
        return job_value<Vec3>(address(), *job_offset(map.address(), bone, JobPart::translation));
    }
    Quat rotation(const IndexMap& map, std::int32_t bone) const {
        return job_value<Quat>(address(), *job_offset(map.address(), bone, JobPart::rotation));
    }
    std::vector<std::byte> bytes() const {
        const auto* at = reinterpret_cast<const std::byte*>(floats.data());
        // The size is that of the whole array, so the margin is compared along with the copy.
        return {at, at + sizeof floats};
    }
};

// An ordinary move entry made into an arm's by three fields: the flag, the side (1 left, -1 right)
// and the forearm that is turned along with the upper arm.
FitEntry arm_entry(std::int32_t upper, std::int32_t forearm, float side, const Vec3& rest) {
    FitEntry entry = make_move_entry(upper, 0, 0.1f, false, rest, {1, 1, 1});
    entry.arm = true;
    entry.side = side;
    entry.forearm = forearm;
    return entry;
}

class CopySlotsTest : public ::testing::Test {
  protected:
    // The table has one active record that widens the shoulders by 3 cm and turns the arms out by
    // 10 degrees. A test first calls pose_job(), which fills the owner's slot from that record,
    // then copied(), which patches a buffer for the same owner; without the first there is no slot
    // to patch from. Tests change the record before pose_job() to get another slot.
    CopySlotsTest() : table(std::make_unique<PoseTable>()), slots(std::make_unique<CopySlots>()) {
        table->active = true;
        table->count = 1;
        FitRecord& fitted = record();
        fitted.begin(kPoseObject, 0x1234, kBones);
        fitted.shoulder_width = 0.03f;
        fitted.arms_out = 10 / kDegrees;
        // An entry that isn't an arm comes first, so the arms sit at 1 and 2 and have to be found
        // by their flag and not by position.
        fitted.add(make_move_entry(1, 0.1f, 0.1f, false, {0, 0, 0.1f}, {1, 1, 1}));
        fitted.add(arm_entry(kLeftUpper, kLeftForearm, 1, kLeftRest));
        fitted.add(arm_entry(kRightUpper, kRightForearm, -1, kRightRest));
    }

    FitRecord& record() { return table->records[0]; }
    void pose_job(const IndexMap& map, std::uintptr_t pose_object = kPoseObject) {
        // The flag goes in false and has to be false again whatever the job led to, the refused
        // ones included. Left true, it would say that something is still held after the call has
        // returned.
        bool holding = false;
        slots->note_pose_job(table.get(), {pose_object, map.address(), kOwner}, counters, holding);
        EXPECT_FALSE(holding);
    }
    CopyJobSeen copy_job(const CopyBuffer& copy, std::uint32_t size = kCopyBytes) const {
        // The size given is the copy's alone. The margin stays outside it, so the code under test
        // is never told that it may write there.
        return {copy.address(), size, kOwner, true};
    }
    // The copy job ran: whether the copy changed.
    bool copied(const CopyJobSeen& job) {
        bool holding = false;
        const std::uint32_t before = counters.in_copies.load();
        slots->patch_copy(table.get(), job, counters, holding);
        EXPECT_FALSE(holding);
        // The counter goes up when a copy was changed, so comparing it before and after tells one
        // call's outcome even when a test makes many.
        return counters.in_copies.load() != before;
    }
    bool copied(const CopyBuffer& copy) { return copied(copy_job(copy)); }

    std::unique_ptr<PoseTable> table;
    std::unique_ptr<CopySlots> slots;
    FitCounters counters;
    const IndexMap map{kLeftUpper, kLeftForearm, kRightUpper, kRightForearm};
};

TEST_F(CopySlotsTest, ACopyAtRestGetsTheWidenedShouldersAndTheTurnedArmsOnce) {
    pose_job(map);
    CopyBuffer copy;
    copy.lay_out(map, kLeftRest, kRightRest);
    EXPECT_TRUE(copied(copy));
    EXPECT_EQ(counters.in_copies.load(), 1u);
    for (const auto& [bone, widened] :
         {std::pair{kLeftUpper, kLeftWidened}, std::pair{kRightUpper, kRightWidened}}) {
        const Vec3 held = copy.translation(map, bone);
        EXPECT_NEAR(held.x, widened.x, 1e-6f);
        EXPECT_EQ(held.y, 0);
        EXPECT_EQ(held.z, 0);
    }
    // Arms out 10 turn an arm hanging straight to 24 degrees.
    EXPECT_NEAR(arm_angle(copy.rotation(map, kLeftUpper), 1), 24, 0.01f);
    EXPECT_NEAR(arm_angle(copy.rotation(map, kRightUpper), -1), 24, 0.01f);

    // The copy of a pose the pose hook has widened and turned.
    const CopyBuffer once = copy;
    // The same buffer goes through a second time. It now looks like the copy of a pose that was
    // shaped already, and turning it again would take the arms further out with each copy.
    EXPECT_FALSE(copied(copy)) << "the turn mark: left as it is";
    EXPECT_EQ(std::memcmp(&once, &copy, sizeof copy), 0);
}

TEST_F(CopySlotsTest, WithoutArmsOutOrArmGapACopyGetsTheShoulderWidthOnly) {
    record().arms_out = 0;
    pose_job(map);
    CopyBuffer copy;
    copy.lay_out(map, kLeftRest, kRightRest);
    const Quat left = copy.rotation(map, kLeftUpper);
    EXPECT_TRUE(copied(copy));
    EXPECT_NEAR(copy.translation(map, kLeftUpper).x, kLeftWidened.x, 1e-6f);
    const Quat after = copy.rotation(map, kLeftUpper);
    // Compared as bytes, so a rotation worked out again to an equal value, such as one with a zero
    // of the other sign, would not pass as untouched.
    EXPECT_EQ(std::memcmp(&left, &after, sizeof left), 0) << "not turned";
}

TEST_F(CopySlotsTest, TheHipsLeastAngleTurnsTheArmsWithoutArmsOut) {
    FitState state{};
    // The angles are stored by side, left first. With arms out at 0, the left arm's 30 degrees are
    // all that can turn an arm, and the right is marked as not pushed.
    state.least_angle = {30, kArmNotPushed};
    record().arms_out = 0;
    record().shoulder_width = 0;
    record().arm_gap = 0.02f;
    record().state = &state;
    // With the entries swapped, taking the angles in the order of the entries would push the right
    // arm; the side of each entry has to decide.
    std::swap(record().entries[1], record().entries[2]); // the right arm's entry first
    pose_job(map);
    CopyBuffer copy;
    copy.lay_out(map, kLeftRest, kRightRest);
    EXPECT_TRUE(copied(copy));
    // The arm ends up 1.5 degrees beyond the least angle of 30, not exactly on it.
    EXPECT_NEAR(arm_angle(copy.rotation(map, kLeftUpper), 1), 31.5f, 0.01f);
    EXPECT_NEAR(arm_angle(copy.rotation(map, kRightUpper), -1), 0, 0.01f) << "not pushed";
    EXPECT_EQ(copy.translation(map, kLeftUpper), kLeftRest) << "no shoulder width";
}

TEST_F(CopySlotsTest, ACopyNeitherAtRestNorWidenedUnderAnyHeldMapIsLeftAlone) {
    pose_job(map);
    const IndexMap other{kRightUpper, kRightForearm, kLeftUpper, kLeftForearm};
    pose_job(other);
    struct Case {
        const char* what;
        Vec3 left, right;
    };
    // Both joints must be at rest, or both widened, to within 1e-5. Here 0.16 is neither 0.15 nor
    // 0.18, the second case mixes the two, and the third is off by 2e-5 in y. Read through the
    // other map the sides are swapped, so that one fits no better.
    const Case cases[] = {
        {"moved by the game", {0.16f, 0, 0}, kRightRest},
        {"one at rest, one widened", kLeftRest, kRightWidened},
        {"off by more than 1e-5", {0.15f, 0.00002f, 0}, kRightRest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CopyBuffer copy;
        copy.lay_out(map, c.left, c.right);
        const CopyBuffer before = copy;
        EXPECT_FALSE(copied(copy));
        EXPECT_EQ(std::memcmp(&before, &copy, sizeof copy), 0);
    }
    // Through the first map the left joint here reads -0.15 and is refused. The second map is then
    // tried, and the writes have to go by its offsets as well.
    CopyBuffer laid_out_otherwise;
    laid_out_otherwise.lay_out(other, kLeftRest, kRightRest);
    EXPECT_TRUE(copied(laid_out_otherwise)) << "the second map fits it";
    EXPECT_NEAR(laid_out_otherwise.translation(other, kLeftUpper).x, kLeftWidened.x, 1e-6f);
}

TEST_F(CopySlotsTest, AFifthIndexMapTakesTheOldestsPlace) {
    // Each order puts the pair of upper arms in places no other order does, so a copy laid out by
    // one map fits that map alone. A copy is then changed exactly when its map is still held.
    const std::vector<IndexMap> maps = {
        IndexMap{kLeftUpper, kLeftForearm, kRightUpper, kRightForearm},
        IndexMap{kRightUpper, kRightForearm, kLeftUpper, kLeftForearm},
        IndexMap{kLeftForearm, kLeftUpper, kRightUpper, kRightForearm},
        IndexMap{kLeftUpper, kLeftForearm, kRightForearm, kRightUpper},
        IndexMap{kRightForearm, kRightUpper, kLeftForearm, kLeftUpper},
    };
    for (const IndexMap& each : maps)
        pose_job(each);
    // If a map that is held were added again, it would push out maps[1], and the loop below would
    // find two copies unchanged instead of one.
    pose_job(maps[4]); // held already: nothing dropped
    for (std::size_t m = 0; m < maps.size(); ++m) {
        SCOPED_TRACE(m);
        CopyBuffer copy;
        copy.lay_out(maps[m], kLeftRest, kRightRest);
        EXPECT_EQ(copied(copy), m != 0);
    }
}

TEST_F(CopySlotsTest, NothingIsWrittenOutsideTheCopy) {
    pose_job(map);
    // The right forearm's rotation is past the copy's end when it is cut
    // short there; with the upper arms' translations past it too, nothing fits.
    struct Case {
        const char* what;
        std::uint32_t size;
        bool changed;
    };
    // The right upper arm's translation takes floats 20 to 22 and ends at byte 92, so a size of 91
    // cuts it. The right forearm's rotation ends at byte 112, so 111 cuts that. Losing a joint
    // rules out the whole copy, the left shoulder included; losing a forearm rules out just that
    // arm's turn.
    const Case cases[] = {
        {"the forearm's rotation outside", kCopyBytes - 4 * sizeof(float) - 1, true},
        {"an upper arm's translation outside", (20 + 3) * sizeof(float) - 1, false},
        {"nothing inside", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CopyBuffer copy;
        copy.lay_out(map, kLeftRest, kRightRest);
        const CopyBuffer before = copy;
        EXPECT_EQ(copied(copy_job(copy, c.size)), c.changed);
        const auto* now = reinterpret_cast<const std::uint8_t*>(copy.floats.data());
        const auto* then = reinterpret_cast<const std::uint8_t*>(before.floats.data());
        // From the stated end onward, the cut-off part of the copy and the margin must be as
        // before. What changed inside is looked at separately below.
        EXPECT_EQ(std::memcmp(now + c.size, then + c.size, sizeof copy.floats - c.size), 0);
    }
    CopyBuffer copy;
    copy.lay_out(map, kLeftRest, kRightRest);
    const Quat right = copy.rotation(map, kRightUpper);
    ASSERT_TRUE(copied(copy_job(copy, kCopyBytes - 4 * sizeof(float) - 1)));
    EXPECT_NEAR(arm_angle(copy.rotation(map, kLeftUpper), 1), 24, 0.01f);
    // The upper arm's own rotation fits inside, but it is left as well: turned without its
    // forearm, the arm would be only half changed.
    EXPECT_EQ(copy.rotation(map, kRightUpper), right) << "its forearm is outside";
}

TEST_F(CopySlotsTest, JobsThatAreNotTheirsOrNotReadyLeaveTheCopiesAlone) {
    // The slot is good and the buffer is at rest from here to the end, so each refusal comes from
    // the one thing its case changes.
    pose_job(map);
    CopyBuffer copy;
    copy.lay_out(map, kLeftRest, kRightRest);
    const CopyBuffer before = copy;
    CopyBuffer misaligned_copy;
    struct Case {
        const char* what;
        CopyJobSeen job;
    };
    const Case cases[] = {
        {"another owner", {copy.address(), kCopyBytes, kOwner + 8, true}},
        {"an owner key too low", {copy.address(), kCopyBytes, 0xFFFF, true}},
        {"not ready", {copy.address(), kCopyBytes, kOwner, false}},
        {"no destination", {0x8000, kCopyBytes, kOwner, true}},
        {"a destination not 4-byte aligned",
         {misaligned_copy.address() + 2, kCopyBytes, kOwner, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(copied(c.job));
    }
    EXPECT_EQ(std::memcmp(&before, &copy, sizeof copy), 0);
    table->active = false;
    EXPECT_FALSE(copied(copy)) << "no record moves the arms";
    table->active = true;
    bool holding = false;
    // Called directly, because copied() passes the fixture's table and this call needs none.
    slots->patch_copy(nullptr, copy_job(copy), counters, holding);
    EXPECT_EQ(std::memcmp(&before, &copy, sizeof copy), 0) << "nothing published";
    // The same buffer is patched at last, which shows that it was fit to be changed all along.
    EXPECT_TRUE(copied(copy));
}

TEST_F(CopySlotsTest, ASkeletonThatMovesNoArmGetsNoSlot) {
    record().shoulder_width = 0;
    record().arms_out = 0;
    pose_job(map);
    CopyBuffer copy;
    copy.lay_out(map, kLeftRest, kRightRest);
    EXPECT_FALSE(copied(copy));
    // The shoulder width is back, so there is something to do again and the missing right arm is
    // the one reason left for getting no slot.
    record().shoulder_width = 0.03f;
    record().entry_count = 2; // the right arm's entry gone
    pose_job(map);
    EXPECT_FALSE(copied(copy)) << "both arms or none";
}

TEST_F(CopySlotsTest, AnOwnerSharedWithAnUnshapedSkeletonIsLeftAloneUntilARebuildKeepsItsSkeleton) {
    pose_job(map);
    // Both skeletons' poses now arrive under one owner, and a copy names just its owner. Nothing
    // could tell whose pose a copy holds, so the slot is marked and its copies are left alone.
    pose_job(map, kPoseObject + 0x1000); // a skeleton no record shapes, the same owner
    pose_job(map, kPoseObject + 0x1000);
    EXPECT_EQ(counters.shared_owners.load(), 1u) << "once per slot marked";
    CopyBuffer copy;
    copy.lay_out(map, kLeftRest, kRightRest);
    EXPECT_FALSE(copied(copy));

    const std::uintptr_t kept[] = {kPoseObject};
    slots->refresh_copy_slots(kept);
    // No pose job ran in between, so the slot kept its maps and offsets and lost just the mark.
    EXPECT_TRUE(copied(copy));

    slots->refresh_copy_slots({});
    // A fresh buffer is needed: the first one has been patched and would be refused for its turn
    // mark, whatever became of the slot.
    CopyBuffer later;
    later.lay_out(map, kLeftRest, kRightRest);
    EXPECT_FALSE(copied(later)) << "a skeleton no longer fitted loses its slot";
}

TEST_F(CopySlotsTest, NineSkeletonsOfNineOwnersTakeTheFirstSlotLast) {
    for (std::uintptr_t s = 0; s < 9; ++s) {
        bool holding = false;
        // The one record is moved to each skeleton in turn, so each of the nine jobs counts as a
        // shaped skeleton and asks for a slot. The owners lie 16 apart and are all different.
        record().pose_object = kPoseObject + 0x1000 * s;
        slots->note_pose_job(table.get(), {record().pose_object, map.address(), kOwner + 16 * s},
                             counters, holding);
    }
    CopyBuffer copy;
    copy.lay_out(map, kLeftRest, kRightRest);
    bool holding = false;
    const auto changes = [&](std::uint64_t owner) {
        const std::uint32_t before = counters.in_copies.load();
        // Every try gets a buffer at rest, since one that was changed before would be refused.
        CopyBuffer fresh = copy;
        slots->patch_copy(table.get(), {fresh.address(), kCopyBytes, owner, true}, counters,
                          holding);
        return counters.in_copies.load() != before;
    };
    EXPECT_FALSE(changes(kOwner)) << "the first owner's slot was taken over";
    // By now the record names the ninth skeleton alone, so this copy is patched from what the
    // second owner's slot took in at its pose job. The ninth owner, at 16 * 8, sits in the first
    // one's former slot.
    EXPECT_TRUE(changes(kOwner + 16));
    EXPECT_TRUE(changes(kOwner + 16 * 8));
}

// The arm step's writes into the job's buffer of a pose computed for a job,
// and the buffer put back after a fault.
TEST(JobBufferTest, TheArmStepTakesOnlyWhatTheJobStillHoldsOfThePoseAndCanPutItBack) {
    const IndexMap map{kLeftUpper, kLeftForearm, kRightUpper, kRightForearm};
    CopyBuffer buffer;
    buffer.lay_out(map, kLeftRest, kRightRest);
    const std::vector<std::byte> as_the_game_made_it = buffer.bytes();
    // take_turn() and take_translation() both get the value the pose is thought to have and the
    // one to write, and they write when the buffer still holds the former. Each write is
    // remembered for put_back().
    JobWrites job({buffer.address(), map.address()});
    const Quat before = buffer.rotation(map, kLeftUpper);
    const Quat turned{0.1f, 0.2f, 0.3f, 0.9f};

    Quat almost = before;
    std::uint32_t bits;
    std::memcpy(&bits, &almost.w, sizeof bits);
    // Flips the lowest bit of w, the smallest difference a float can have. A comparison with any
    // tolerance would accept it and write the turn.
    bits ^= 1;
    std::memcpy(&almost.w, &bits, sizeof bits);
    EXPECT_FALSE(job.take_turn(kLeftUpper, almost, turned)) << "compared bit for bit";
    EXPECT_TRUE(job.take_turn(kLeftUpper, before, turned));
    EXPECT_EQ(buffer.rotation(map, kLeftUpper), turned);
    EXPECT_FALSE(job.take_turn(1, before, turned)) << "a bone not in the buffer";

    const Vec3 near_rest{0.15f, 0, 0.000005f};
    // Translations are compared loosely where rotations are not: 2e-5 off in z is refused and 5e-6
    // is accepted.
    EXPECT_FALSE(job.take_translation(kLeftUpper, {0.15f, 0, 0.00002f}, kLeftWidened));
    EXPECT_TRUE(job.take_translation(kLeftUpper, near_rest, kLeftWidened));
    EXPECT_EQ(buffer.translation(map, kLeftUpper), kLeftWidened);
    EXPECT_FALSE(job.take_translation(-1, kLeftRest, kLeftWidened));

    // The right arm's joint, which the game writes again before the fault.
    EXPECT_TRUE(job.take_translation(kRightUpper, kRightRest, kRightWidened));
    const Vec3 games_own{-0.16f, 0.01f, 0};
    buffer.put(map, kRightUpper, JobPart::translation, games_own);
    // A value is put back where the buffer still holds what the job wrote. The right joint no
    // longer does, so restoring it would undo the game's newer write.
    job.put_back();
    EXPECT_EQ(buffer.translation(map, kRightUpper), games_own) << "what the game wrote since stays";
    buffer.put(map, kRightUpper, JobPart::translation, kRightRest);
    // The right joint is set to its first value by hand so that the whole buffer can be compared.
    // The left one has to come back as the buffer held it, with z at 0 and not the 5e-6 that was
    // passed in as its expected value.
    EXPECT_EQ(buffer.bytes(), as_the_game_made_it) << "the rest as the game made it, to the byte";
}

} // namespace
} // namespace ampleform
