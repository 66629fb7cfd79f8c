/*
 * Checks how the game's fitness record is recognised in memory and read. The shape test takes raw
 * words together with a time window and is strict, since it has to tell a record from unrelated
 * data. Once a record is known, a looser test asks only whether its header, identity and ranges
 * still hold. The remaining tests cover the time window, the identities and the level a pending
 * change leads to.
 */
#include "stages/fitness_record.h"

#include <bit>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace ampleform {
namespace {

constexpr std::int32_t kNow = 1'700'000'000;
// In seconds: 60 x 86,400 = 5,184,000 back and one day ahead.
constexpr SearchWindow kWindow{kNow - 5'184'000, kNow + 86'400};

// The struct lets the array be returned and copied by value, so each case can alter a copy of its
// own.
struct Words {
    std::uint32_t word[kRecordShapeWords];
};

// Lucia at High with muscle 1 and no change, written an hour ago.
Words whole_record() {
    // The index fits the rest: level 2 + 4 x muscle 1 = 6. The 99999 and 999 are the highest count
    // and score accepted, so this record also tests those limits.
    return {{kCharacterIdentity[Character::lucia], 6, 2, 0, std::bit_cast<std::uint32_t>(23.5f), 1,
             99999, 0, 999, 0, 1, 2, 3, kNow - 3600}};
}

// The record holds its value as the raw bits of a float in an integer word.
std::uint32_t bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// Changes a whole record in place; shape says whether the result must still be taken for a record.
struct ShapeCase {
    const char* what;
    std::function<void(std::uint32_t* w)> change;
    bool shape;
};

const ShapeCase kShapeCases[] = {
    {"a whole record", [](std::uint32_t*) {}, true},
    {"Jason's identity", [](std::uint32_t* w) { w[0] = kCharacterIdentity[Character::jason]; },
     true},
    {"another identity", [](std::uint32_t* w) { w[0] = 0x072B3FF5; }, false},
    {"index 20 set today", [](std::uint32_t* w) { w[1] = 20; }, true},
    {"index 16 set today", [](std::uint32_t* w) { w[1] = 16; }, true},
    {"index 21", [](std::uint32_t* w) { w[1] = 21; }, false},
    {"index below 16 not level + 4 x muscle", [](std::uint32_t* w) { w[1] = 7; }, false},
    {"level Max, index 7",
     [](std::uint32_t* w) {
         // Level 3 + 4 x muscle 1 = 7, so the index that fails at level 2 is right here.
         w[2] = 3;
         w[1] = 7;
     },
     true},
    {"level 4 with an index of today",
     [](std::uint32_t* w) {
         // An index from 16 to 20 needs no matching sum, so only the level of 4 can be the cause
         // of the refusal.
         w[1] = 16;
         w[2] = 4;
     },
     false},
    {"change -1", [](std::uint32_t* w) { w[3] = static_cast<std::uint32_t>(-1); }, true},
    {"change +1", [](std::uint32_t* w) { w[3] = 1; }, true},
    {"change 2", [](std::uint32_t* w) { w[3] = 2; }, false},
    {"change -2", [](std::uint32_t* w) { w[3] = static_cast<std::uint32_t>(-2); }, false},
    {"value 0", [](std::uint32_t* w) { w[4] = 0; }, true},
    {"value -999.9", [](std::uint32_t* w) { w[4] = bits(-999.9f); }, true},
    {"value 1000", [](std::uint32_t* w) { w[4] = bits(1000.0f); }, false},
    {"value -1000", [](std::uint32_t* w) { w[4] = bits(-1000.0f); }, false},
    {"value not a number",
     [](std::uint32_t* w) { w[4] = bits(std::numeric_limits<float>::quiet_NaN()); }, false},
    {"value infinite",
     [](std::uint32_t* w) { w[4] = bits(std::numeric_limits<float>::infinity()); }, false},
    {"muscle 4 set today",
     [](std::uint32_t* w) {
         w[5] = 4;
         // Sets the index free of the sum rule, so that this case and the next differ only in the
         // muscle: 4 is allowed, 5 is not.
         w[1] = 16;
     },
     true},
    {"muscle 5 set today",
     [](std::uint32_t* w) {
         w[5] = 5;
         w[1] = 16;
     },
     false},
    {"first count 100000", [](std::uint32_t* w) { w[6] = 100000; }, false},
    {"second count 100000", [](std::uint32_t* w) { w[7] = 100000; }, false},
    {"a score of 1000 first", [](std::uint32_t* w) { w[8] = 1000; }, false},
    {"a score of 1000 last", [](std::uint32_t* w) { w[12] = 1000; }, false},
    {"stamped at the window's start", [](std::uint32_t* w) { w[13] = kWindow.lowest; }, true},
    {"stamped at the window's end", [](std::uint32_t* w) { w[13] = kWindow.highest; }, true},
    {"stamped before the window", [](std::uint32_t* w) { w[13] = kWindow.lowest - 1; }, false},
    {"stamped after the window", [](std::uint32_t* w) { w[13] = kWindow.highest + 1; }, false},
};

TEST(FitnessRecord, IsKnownByEveryPropertyOfItsWords) {
    for (const ShapeCase& c : kShapeCases) {
        SCOPED_TRACE(c.what);
        // A fresh record for each case, so no change carries over into the next.
        Words words = whole_record();
        c.change(words.word);
        EXPECT_EQ(has_record_shape(words.word, kWindow), c.shape);
    }
}

TEST(FitnessRecord, SearchWindowRunsFromSixtyDaysBeforeTheGamesTimeToOneDayAfter) {
    // Times below 1,000,000,000 give no window at all, and the first one at that limit does.
    EXPECT_FALSE(search_window_at(999'999'999));
    EXPECT_FALSE(search_window_at(-5));
    const auto window = search_window_at(1'000'000'000);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->lowest, 1'000'000'000u - 5'184'000u);
    EXPECT_EQ(window->highest, 1'000'000'000u + 86'400u);
    const auto latest = search_window_at(std::numeric_limits<std::int32_t>::max());
    ASSERT_TRUE(latest);
    // 2,147,483,647 + 86,400 = 2,147,570,047 fits only in an unsigned word; signed arithmetic
    // would overflow.
    EXPECT_EQ(latest->highest, 2'147'483'647u + 86'400u) << "no wrap past 32 bits signed";
}

TEST(FitnessRecord, IdentityNamesTheSlot) {
    EXPECT_EQ(character_of_identity(0x072B3FF4), Character::jason);
    EXPECT_EQ(character_of_identity(0xD058819F), Character::lucia);
    EXPECT_EQ(character_of_identity(0), Character::none);
}

TEST(FitnessRecord, TakesAGainAndALossToLowInAdvance) {
    struct Case {
        int level, change, taken;
    };
    // A gain moves up one level and stops at Max. A loss is taken in advance only from Medium to
    // Low; at High and Max the level stays as it stands.
    const Case cases[] = {
        {kLow, +1, kMedium},   {kMedium, +1, kHigh}, {kHigh, +1, kMax},  {kMax, +1, kMax},
        {kLow, -1, kLow},      {kMedium, -1, kLow},  {kHigh, -1, kHigh}, {kMax, -1, kMax},
        {kMedium, 0, kMedium}, {kMax, 0, kMax},
    };
    for (const Case& c : cases)
        EXPECT_EQ(taken_level(c.level, c.change), c.taken) << c.level << " " << c.change;
}

TEST(FitnessRecord, AKnownRecordMustKeepItsHeaderIdentityAndRanges) {
    const RecordRead good{0xABCDEF, kCharacterIdentity[Character::lucia], 18, 2, 1, 0, 2};
    EXPECT_TRUE(still_the_record(good, Character::lucia, 0xABCDEF));
    EXPECT_FALSE(still_the_record(good, Character::lucia, 0xABCDEE)) << "another header";
    EXPECT_FALSE(still_the_record(good, Character::jason, 0xABCDEF)) << "another character's";

    // Alters one field in a copy of the good record, so a refusal can only come from that field.
    const auto changed = [&](auto change) {
        RecordRead read = good;
        change(read);
        return still_the_record(read, Character::lucia, 0xABCDEF);
    };
    EXPECT_FALSE(changed([](RecordRead& r) { r.level = 4; }));
    EXPECT_FALSE(changed([](RecordRead& r) { r.muscle = 5; }));
    EXPECT_FALSE(changed([](RecordRead& r) { r.index = 21; }));
    EXPECT_FALSE(changed([](RecordRead& r) { r.change = 2; }));
    EXPECT_FALSE(changed([](RecordRead& r) { r.change = -2; }));
    // The sum rule of has_record_shape is not applied again here; otherwise a known record would
    // be dropped over its index alone.
    EXPECT_TRUE(changed([](RecordRead& r) { r.index = 3; }))
        << "an index that no longer adds up is the game's business";
}

} // namespace
} // namespace ampleform
