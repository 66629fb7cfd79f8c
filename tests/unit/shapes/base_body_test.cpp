/*
 * Checks the table of base body values for both characters against the list of sliders. A slider
 * row names a first control and perhaps a second one, and has_control says whether a character's
 * table holds a control. The tests go from the table to the sliders and from the sliders to the
 * table, so an entry missing on either side shows. The lowest slider amounts are then compared row
 * by row with a written-out list.
 */
#include "shapes/base_body.h"
#include "stages/stage_names.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace ampleform {
namespace {

// A row counts as offered when the character holds its first control; the second one has no say
// here. The keys go into a set, so the expected lists need not follow the order of the rows.
std::set<std::string> sliders_not_offered(Character character) {
    std::set<std::string> keys;
    for (const SliderRow& row : slider_rows())
        if (!has_control(character, row.first))
            keys.insert(row.key);
    return keys;
}

// The totals catch a lost or added table entry even where the other tests would still agree with
// each other.
TEST(BaseBody, JasonHasFiftyTwoControlsAndLuciaFiftyOne) {
    EXPECT_EQ(base_body(Character::jason).size(), 52u);
    EXPECT_EQ(base_body(Character::lucia).size(), 51u);
}

TEST(BaseBody, HoldsOnlyControlsOfTheSliders) {
    for (Character character : kCharacters)
        for (const auto& [control, value] : base_body(character)) {
            // The lookup goes from a control back to its row and gives null for a control that no
            // slider moves. The assertion has to come before row is used.
            const SliderRow* row = slider_of_control(control);
            ASSERT_NE(row, nullptr) << character_name(character) << std::hex << " " << control;
            // The control may be the row's second one. Its first must be held too, or the table
            // would carry a value for a slider that the character is not offered.
            EXPECT_TRUE(has_control(character, row->first)) << row->key;
        }
}

TEST(BaseBody, OffersAllButTwoSlidersToEachCharacter) {
    // The two keys for each character are the same ones that have a 0 in that character's column
    // of the lowest amounts below.
    EXPECT_EQ(sliders_not_offered(Character::jason),
              (std::set<std::string>{"body.breast_round", "body.hip_width"}));
    EXPECT_EQ(sliders_not_offered(Character::lucia),
              (std::set<std::string>{"body.cleavage", "body.biceps"}));
}

TEST(BaseBody, OfferedSlidersHaveBothControlsSaveLuciasBreastRoundness) {
    for (Character character : kCharacters)
        for (const SliderRow& row : slider_rows()) {
            // A second control of 0 means that the row has just one, so there is nothing to
            // compare.
            if (!has_control(character, row.first) || row.second == 0)
                continue;
            // The comparison works both ways: the test fails if another second control is missing,
            // and also if Lucia's table gains this one. Whoever fills that gap must drop the
            // exception.
            const bool exception = character == Character::lucia && row.second == 0xB2EFCB7F;
            EXPECT_EQ(has_control(character, row.second), !exception)
                << character_name(character) << " " << row.key;
        }
}

// The value alone cannot tell a control held at 0 from one that is not held, since both give 0.
// The held field separates them: 0x8A7D0C78 gives 0 for both characters, yet only Lucia holds it.
struct BaseCase {
    Character character;
    ControlId control;
    float value;
    bool held;
};

TEST(BaseValue, IsTheTableValueOrZero) {
    // The same control can differ between characters: 0xF8CA1901 is 0.08 for Jason and a held 0
    // for Lucia. The last two rows ask for an id that is in neither list of expected values and
    // for the id 0, which must both give 0 without failing.
    const BaseCase cases[] = {{Character::jason, 0xF8CA1901, 0.08f, true},
                              {Character::lucia, 0xF8CA1901, 0, true},
                              {Character::jason, 0x377B0101, 0.7f, true},
                              {Character::jason, 0x36C800C8, 0.05f, true},
                              {Character::lucia, 0x12B6DD5F, 0.13f, true},
                              {Character::lucia, 0xFBC18785, 0.24f, true},
                              {Character::jason, 0x9FFEC641, 0.24f, true},
                              {Character::lucia, 0xB0C81E7F, 0.3f, true},
                              {Character::lucia, 0x2267FEEB, 0.03f, true},
                              {Character::jason, 0xC0FD5915, 0.86f, true},
                              {Character::jason, 0x083E8443, 0.75f, true},
                              {Character::lucia, 0x334633C1, 0.3f, true},
                              {Character::lucia, 0xB2EFCB7F, 0, false},
                              {Character::lucia, 0x8A7D0C78, 0, true},
                              {Character::jason, 0x8A7D0C78, 0, false},
                              {Character::jason, 0x6C83D62B, 0, false},
                              {Character::lucia, 0xC0FD5915, 0, false},
                              {Character::jason, 0x12345678, 0, false},
                              {Character::jason, 0, 0, false}};
    for (const BaseCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << character_name(c.character) << std::hex << " " << c.control);
        // Compared exactly, not within a tolerance: the value has to come out of the table as it
        // was written.
        EXPECT_EQ(base_value(c.character, c.control), c.value);
        EXPECT_EQ(has_control(c.character, c.control), c.held);
    }
}

// The amounts are slider values in whole numbers. The 0 can serve as a mark because the real
// amounts in the list run from -100 to -50.
struct LowestCase {
    const char* key;
    int jason, lucia; // 0: not offered to that character
};

TEST(LowestBodyValue, KeepsFirstControlsAtOrAboveMinusAHalf) {
    // Listed in the order of slider_rows(), since the loop pairs the two by index. A slider that
    // is added, removed or moved needs the same change here.
    const LowestCase cases[] = {{"body.chest_fat", -100, -100},
                                {"body.chest_muscle", -58, -50},
                                {"body.breast_size", -100, -100},
                                {"body.breast_height", -100, -100},
                                {"body.breast_spacing", -100, -100},
                                {"body.breast_round", 0, -100},
                                {"body.cleavage", -100, 0},
                                {"body.chest_height", -100, -100},
                                {"body.belly_fat", -100, -100},
                                {"body.belly_muscle", -70, -50},
                                {"body.belly_round", -50, -50},
                                {"body.love_handles", -100, -100},
                                {"body.love_handles_muscle", -50, -50},
                                {"body.hip_fat", -100, -100},
                                {"body.hip_muscle", -50, -50},
                                {"body.hip_width", 0, -50},
                                {"body.hip_height", -100, -100},
                                {"body.butt_fat", -100, -100},
                                {"body.butt_muscle", -50, -53},
                                {"body.butt_size", -70, -50},
                                {"body.thigh_fat", -100, -100},
                                {"body.thigh_muscle", -53, -50},
                                {"body.calf_fat", -100, -100},
                                {"body.calf_muscle", -50, -50},
                                {"body.shoulder_fat", -100, -100},
                                {"body.shoulder_muscle", -100, -50},
                                {"body.upper_arm_fat", -100, -100},
                                {"body.upper_arm_muscle", -80, -50},
                                {"body.biceps", -100, 0},
                                {"body.triceps", -75, -50},
                                {"body.forearm_fat", -100, -100},
                                {"body.forearm_muscle", -90, -50},
                                {"body.back_fat", -100, -100},
                                {"body.back_muscle", -100, -50},
                                {"body.neck_fat", -100, -100},
                                {"body.neck_muscle", -100, -50}};
    // Has to hold before the loop, which uses one index for both lists and would otherwise run
    // past the shorter one.
    ASSERT_EQ(std::size(cases), slider_rows().size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const SliderRow& row = slider_rows()[i];
        // Compares the text of the keys, not their addresses. It stops at the first row out of
        // step, because the amounts after it would be checked against the wrong sliders.
        ASSERT_STREQ(row.key, cases[i].key);
        if (cases[i].jason != 0) {
            EXPECT_EQ(lowest_body_value(Character::jason, row), cases[i].jason)
                << "Jason " << row.key;
        }
        if (cases[i].lucia != 0) {
            EXPECT_EQ(lowest_body_value(Character::lucia, row), cases[i].lucia)
                << "Lucia " << row.key;
        }
    }
}

} // namespace
} // namespace ampleform
