/*
 * Checks the tables of body sliders and range settings and the lookups over them. The rows must
 * have unique keys and controls, and each must be found again by its controls, key and label,
 * while near misses find nothing. The tests compare row addresses, so the tables and the lookups
 * have to share one storage. The last tests cover the placing of rows on group pages and the value
 * shown for a key that a shape doesn't hold.
 */
#include "shapes/slider_catalogue.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace ampleform {
namespace {

TEST(SliderRows, AreTheThirtySixBodyKeysWithControlsUsedOnce) {
    ASSERT_EQ(slider_rows().size(), 36u);
    std::set<ControlId> controls;
    std::set<std::string> keys;
    for (const SliderRow& row : slider_rows()) {
        SCOPED_TRACE(row.key);
        EXPECT_TRUE(std::string(row.key).starts_with("body."));
        // insert reports false for an element already in the set, so a repeated key fails here.
        EXPECT_TRUE(keys.insert(row.key).second);
        EXPECT_TRUE(controls.insert(row.first).second);
        // A second control of 0 means the row has none. It stays out of the set, where the next
        // such row would count as a duplicate.
        if (row.second != 0) {
            EXPECT_TRUE(controls.insert(row.second).second);
        }
        // The fat index of a body is the first control of a fat row minus its second.
        if (row.kind == SliderKind::fat) {
            EXPECT_NE(row.second, 0u);
        }
        EXPECT_GE(row.group, 0);
        EXPECT_LT(row.group, kFaceGroup);
    }
    // 36 first controls and 19 second ones: 36 + 19 = 55. A row that gains or loses a second
    // control changes this number.
    EXPECT_EQ(controls.size(), 55u);
}

struct ControlCase {
    ControlId id;
    const char* key; // null: no row
};

TEST(SliderOfControl, FindsTheRowOfAFirstOrSecondControl) {
    // The id 0 matters here: it marks a missing second control, so a lookup that compared it with
    // row.second would wrongly find a row.
    const ControlCase cases[] = {{0xEFC858C0, "body.belly_fat"},
                                 {0x74A5940E, "body.belly_fat"},
                                 {0xB2EFCB7F, "body.breast_round"},
                                 {0x97D111CF, "body.neck_muscle"},
                                 {0xB0C81E7F, "body.love_handles"},
                                 {0x083E8443, "body.back_muscle"},
                                 {0, nullptr},
                                 {0x12345678, nullptr}};
    for (const ControlCase& c : cases) {
        const SliderRow* row = slider_of_control(c.id);
        if (c.key == nullptr) {
            EXPECT_EQ(row, nullptr) << std::hex << c.id;
        } else {
            ASSERT_NE(row, nullptr) << std::hex << c.id;
            EXPECT_STREQ(row->key, c.key);
        }
    }
}

TEST(SliderOfControl, FindsEveryRowByEachOfItsControls) {
    for (const SliderRow& row : slider_rows()) {
        // Compares addresses, not contents: a copy of the row would fail.
        EXPECT_EQ(slider_of_control(row.first), &row) << row.key;
        if (row.second != 0) {
            EXPECT_EQ(slider_of_control(row.second), &row) << row.key;
        }
    }
}

TEST(RangeOf, FindsEachSettingByItsKeyAndNothingElse) {
    for (const RangeRow& row : range_rows())
        EXPECT_EQ(range_of(row.key), &row) << row.key;
    for (const SliderRow& row : slider_rows())
        EXPECT_EQ(range_of(row.key), nullptr) << row.key;
    // Only the whole key counts: a character's word in front or a further part behind must find
    // nothing.
    EXPECT_EQ(range_of("jason.stats.weight"), nullptr);
    EXPECT_EQ(range_of("stats.weight.x"), nullptr);
    EXPECT_EQ(range_of(""), nullptr);
}

TEST(LabelOf, NamesEveryRowByItsKeyAndNothingElse) {
    for (const SliderRow& row : slider_rows())
        EXPECT_STREQ(label_of(row.key), row.label) << row.key;
    for (const RangeRow& row : range_rows())
        EXPECT_STREQ(label_of(row.key), row.label) << row.key;
    // An unknown key gets an empty text, not null, so callers can use the label unchecked. Case
    // matters, and part of a key is not enough.
    for (const char* key : {"body.", "chest_fat", "Body.chest_fat", "jason.face.jaw", ""})
        EXPECT_STREQ(label_of(key), "") << key;
}

// What the catalogue gives the Body Shapes pages: each slider and setting a
// group page with a title of its own, and a label no other row of that page has.
TEST(SliderCatalogue, GivesEveryRowAPageAndALabelOfItsOwnThere) {
    std::set<std::string> titles;
    for (int group = 0; group < kGroupCount; ++group) {
        EXPECT_STRNE(group_title(group), "") << group;
        EXPECT_TRUE(titles.insert(group_title(group)).second) << group_title(group);
    }
    // One below the first group and one past the last: both give an empty title instead of reading
    // outside the table.
    EXPECT_STREQ(group_title(-1), "");
    EXPECT_STREQ(group_title(kGroupCount), "");

    std::set<std::pair<int, std::string>> rows;
    // A label may come back on another page, since the set holds pairs of group and label. An
    // ASSERT in here leaves only the lambda, so the remaining rows are still checked.
    const auto place = [&](const char* key, int group, const char* label) {
        SCOPED_TRACE(key);
        ASSERT_GE(group, 0);
        ASSERT_LT(group, kGroupCount);
        EXPECT_STRNE(label, "");
        EXPECT_STRNE(label, "Body Shown") << "the row each group page begins with";
        EXPECT_TRUE(rows.insert({group, label}).second) << "two rows of a page alike";
    };
    for (const SliderRow& row : slider_rows())
        place(row.key, row.group, row.label);
    for (const RangeRow& row : range_rows())
        place(row.key, row.group, row.label);
}

struct ShownCase {
    BodyShape shape;
    const char* key;
    float expected;
};

TEST(ShownValue, ReadsTheDefaultOfAKeyNotHeld) {
    // The no-muscle gap falls back to a held fit.arm_gap and only then to -11: with 4 held it
    // shows 4. The reverse doesn't hold, and a no-muscle value of its own wins even when it equals
    // the default. A held 0 counts as held, so belly_soft shows 0 and not 50.
    const ShownCase cases[] = {
        {{}, "physics.belly_soft", 50},
        {{}, "physics.belly_rest", 50},
        {{}, "physics.belly", 0},
        {{}, "fit.arm_gap", -11},
        {{}, "fit.arm_gap_no_muscle", -11},
        {{{"fit.arm_gap", 4}}, "fit.arm_gap", 4},
        {{{"fit.arm_gap", 4}}, "fit.arm_gap_no_muscle", 4},
        {{{"fit.arm_gap_no_muscle", 2}}, "fit.arm_gap", -11},
        {{{"fit.arm_gap", 4}, {"fit.arm_gap_no_muscle", -11}}, "fit.arm_gap_no_muscle", -11},
        {{}, "body.belly_fat", 0},
        {{{"body.belly_fat", 80}}, "body.belly_fat", 80},
        {{{"physics.belly_soft", 0}}, "physics.belly_soft", 0},
        {{}, "stats.weight", 0},
        {{}, "no.such.key", 0}};
    for (const ShownCase& c : cases)
        EXPECT_EQ(shown_value(c.shape, c.key), c.expected) << c.key;
}

} // namespace
} // namespace ampleform
