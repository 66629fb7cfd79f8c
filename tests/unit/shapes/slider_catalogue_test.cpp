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
        EXPECT_TRUE(keys.insert(row.key).second);
        EXPECT_TRUE(controls.insert(row.first).second);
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
    EXPECT_EQ(controls.size(), 55u);
}

TEST(SliderRows, RunInFileOrderAndGroupByGroup) {
    const auto rows = slider_rows();
    EXPECT_STREQ(rows.front().key, "body.chest_fat");
    EXPECT_STREQ(rows[8].key, "body.belly_fat");
    EXPECT_STREQ(rows.back().key, "body.neck_muscle");
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_LE(rows[i - 1].group, rows[i].group) << rows[i].key;
    EXPECT_EQ(rows[12].kind, SliderKind::muscle);
    EXPECT_EQ(rows[10].kind, SliderKind::shape);
}

struct ControlCase {
    ControlId id;
    const char* key; // null: no row
};

TEST(SliderOfControl, FindsTheRowOfAFirstOrSecondControl) {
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
        EXPECT_EQ(slider_of_control(row.first), &row) << row.key;
        if (row.second != 0) {
            EXPECT_EQ(slider_of_control(row.second), &row) << row.key;
        }
    }
}

TEST(RangeRows, HoldTheElevenSettingsInOrder) {
    const char* const keys[] = {"face.cheeks",           "face.jaw",      "face.chin",
                                "fit.shoulder_w",        "fit.arms_out",  "fit.arm_gap",
                                "fit.arm_gap_no_muscle", "physics.belly", "physics.belly_soft",
                                "physics.belly_rest",    "stats.weight"};
    ASSERT_EQ(range_rows().size(), std::size(keys));
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        EXPECT_STREQ(range_rows()[i].key, keys[i]);
        EXPECT_EQ(range_of(keys[i]), &range_rows()[i]);
        EXPECT_EQ(range_rows()[i].group, i < 3 ? kFaceGroup : kPoseGroup) << keys[i];
    }
}

TEST(RangeOf, GivesLimitsOfTheFileAndThePage) {
    const RangeRow* weight = range_of("stats.weight");
    ASSERT_NE(weight, nullptr);
    EXPECT_EQ(weight->file_max, 2000);
    EXPECT_EQ(weight->page_max, 600);
    EXPECT_STREQ(weight->page_format, "%d lb");

    const RangeRow* gap = range_of("fit.arm_gap_no_muscle");
    ASSERT_NE(gap, nullptr);
    EXPECT_EQ(gap->file_min, -10);
    EXPECT_EQ(gap->page_min, -11);
    EXPECT_EQ(gap->page_max, 15);

    const RangeRow* cheeks = range_of("face.cheeks");
    ASSERT_NE(cheeks, nullptr);
    EXPECT_EQ(cheeks->file_min, -200);
    EXPECT_EQ(cheeks->page_min, 0);

    const RangeRow* shoulder = range_of("fit.shoulder_w");
    ASSERT_NE(shoulder, nullptr);
    EXPECT_FALSE(shoulder->integer_slider);
    EXPECT_EQ(shoulder->page_step, 0.25f);
    EXPECT_STREQ(shoulder->page_format, "%.2f cm");
    EXPECT_TRUE(range_of("physics.belly")->integer_slider);

    EXPECT_EQ(range_of("body.belly_fat"), nullptr);
    EXPECT_EQ(range_of("jason.stats.weight"), nullptr);
    EXPECT_EQ(range_of(""), nullptr);
}

TEST(GroupTitle, NamesTheEightGroups) {
    EXPECT_STREQ(group_title(0), "Chest");
    EXPECT_STREQ(group_title(4), "Arms and Shoulders");
    EXPECT_STREQ(group_title(kFaceGroup), "Face");
    EXPECT_STREQ(group_title(kPoseGroup), "Pose, Physics, Weight");
    EXPECT_STREQ(group_title(-1), "");
    EXPECT_STREQ(group_title(kGroupCount), "");
}

TEST(LabelOf, NamesBodyAndRangeKeys) {
    const std::pair<const char*, const char*> cases[] = {
        {"body.breast_round", "Breast Roundness"},
        {"body.love_handles_muscle", "Love Handles Muscle"},
        {"face.jaw", "Jowls"},
        {"face.chin", "Double Chin"},
        {"fit.arm_gap", "Arm Gap With Muscle"},
        {"physics.belly_rest", "Belly Settling"},
        {"stats.weight", "Weight"},
        {"body.", ""},
        {"chest_fat", ""},
        {"Body.chest_fat", ""}};
    for (const auto& [key, label] : cases)
        EXPECT_STREQ(label_of(key), label) << key;
}

struct ShownCase {
    BodyShape shape;
    const char* key;
    float expected;
};

TEST(ShownValue, ReadsTheDefaultOfAKeyNotHeld) {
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
