// The Clothes page of Ampleform.asi as the user finds it, and garments.ini as
// the plug-in leaves it.
#include "plugin_game_fixture.h"

namespace ampleform::testing {
namespace {

using standin::Row;
using standin::RowKind;

// Checks the Clothes page row by row against a table, and that with nothing worn neither the
// sliders nor the button alter garments.ini. The table kSlots holds the wording, ranges and order
// expected, and the first test walks it in step with the page's rows, so a row added, dropped or
// moved fails there. Both tests have Lucia in play before the plug-in starts but give her no
// garment.
constexpr const char* kClothes = "Ampleform Clothes";

// What differs from slider to slider. The minimum and the starting value are 0 for each, so the
// test checks those as constants. The sign is part of the format: a value of 5 with "-%.0f%%"
// reads "-5%", while the value itself stays positive.
struct Slider {
    const char* label;
    const char* tip;
    const char* format;
    float max;
    float step;
};

constexpr const char* kUnderBellyTip =
    "While this is worn, the belly's skin goes in by this much of what the stage added; the "
    "garment stays as it is. For clothes that cover the belly.";
constexpr const char* kUnderChestTip =
    "The same for the breasts: their skin goes in while this is worn. Bras hang on it in part "
    "and go in a little too.";
constexpr const char* kUnderButtTip = "The same for the butt: its skin goes in while this is worn.";
constexpr const char* kHipsTip = "The garment itself smaller at the hips and butt: many dresses "
                                 "and pants puff out there at high stages.";
constexpr const char* kLoveTip = "While this is worn, the stage's love handles (body.love_handles) "
                                 "are this much smaller, on her and on the garment.";
constexpr const char* kArmsTip =
    "The same for the upper arms: their skin goes in below the sleeves while this is worn.";
constexpr const char* kSizeTip =
    "This garment's shape is this much larger than the body's, all over.";
constexpr const char* kBellyTip = "More of it at the front of the waist only, on top of the size.";
constexpr const char* kGarmentTip =
    "The garment (its model's name), and what it shares its bones with: garments worn over each "
    "other get the largest size any of them has.";

struct SlotRows {
    const char* heading;
    const char* garment;
    std::vector<Slider> sliders;
};

// The order counts: a slot's index here is the number its sliders must carry as callback context,
// so Top is 0, Bottoms 1 and Bra 2. Sliders that step by 0.5 show one decimal, or 2.5 could not be
// told from its neighbours.
const SlotRows kSlots[] = {
    {"Top, Dress or Skirt",
     "Top",
     {{"Belly Under Top", kUnderBellyTip, "-%.0f%%", 50, 1},
      {"Chest Under Top", kUnderChestTip, "-%.0f%%", 50, 1},
      {"Butt Under Top", kUnderButtTip, "-%.0f%%", 50, 1},
      {"Top Hips", kHipsTip, "-%.0f%%", 50, 1},
      {"Love Handles With Top", kLoveTip, "-%.0f%%", 100, 5},
      {"Arms Under Top", kArmsTip, "-%.0f%%", 50, 1},
      {"Top Size", kSizeTip, "+%.1f%%", 10, 0.5f},
      {"Top Belly", kBellyTip, "+%.1f%%", 15, 0.5f}}},
    {"Bottoms",
     "Bottoms",
     {{"Belly Under Bottoms", kUnderBellyTip, "-%.0f%%", 50, 1},
      {"Butt Under Bottoms", kUnderButtTip, "-%.0f%%", 50, 1},
      {"Bottoms Hips", kHipsTip, "-%.0f%%", 50, 1},
      {"Love Handles With Bottoms", kLoveTip, "-%.0f%%", 100, 5},
      {"Bottoms Size", kSizeTip, "+%.1f%%", 10, 0.5f},
      {"Bottoms Belly", kBellyTip, "+%.1f%%", 15, 0.5f}}},
    {"Bra",
     "Bra",
     {{"Chest Under Bra", kUnderChestTip, "-%.0f%%", 50, 1},
      {"Bra Size", kSizeTip, "+%.1f%%", 10, 0.5f}}},
};

class ClothesTest : public GameTest {
  protected:
    // The base SetUp goes first, as it makes the presets folder and clears the pose stubs.
    // state.ini is written here too, before a test calls start().
    void SetUp() override {
        GameTest::SetUp();
        play_lucia(2, 6);
    }
};

TEST_F(ClothesTest, ThePageHoldsEachSlotsRowsThenTheButton) {
    start();
    const std::vector<Row> rows = host.rows_of(kClothes);
    // Index of the next row to check. It stands at 10 after Top (heading, garment, eight sliders),
    // 18 after Bottoms and 22 after Bra, where the button must be.
    std::size_t at = 0;
    for (std::size_t slot = 0; slot < std::size(kSlots); ++slot) {
        const SlotRows& expected = kSlots[slot];
        SCOPED_TRACE(expected.heading);
        // An ASSERT, since the lines below index into rows: a page that is too short ends the test
        // here instead of being read past its end.
        ASSERT_GE(rows.size(), at + 2 + expected.sliders.size());
        EXPECT_EQ(rows[at].kind, RowKind::heading);
        EXPECT_EQ(rows[at].label, expected.heading);
        EXPECT_EQ(rows[at + 1].kind, RowKind::text_row);
        EXPECT_EQ(rows[at + 1].label, expected.garment);
        EXPECT_EQ(rows[at + 1].tip, kGarmentTip);
        at += 2;
        for (const Slider& slider : expected.sliders) {
            const Row& row = rows[at++];
            SCOPED_TRACE(slider.label);
            EXPECT_EQ(row.kind, RowKind::float_slider);
            EXPECT_EQ(row.label, slider.label);
            EXPECT_EQ(row.tip, slider.tip);
            EXPECT_EQ(row.format, slider.format);
            EXPECT_EQ(row.initial_float, 0);
            EXPECT_EQ(row.min_float, 0);
            EXPECT_EQ(row.max_float, slider.max);
            EXPECT_EQ(row.step_float, slider.step);
            // The context holds the slot number itself and not an address, so a null pointer is
            // right for the first slot.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(row.callback_ctx), slot);
        }
    }
    ASSERT_EQ(rows.size(), at + 1);
    EXPECT_EQ(rows[at].kind, RowKind::button);
    EXPECT_EQ(rows[at].label, "Back to Defaults");
    EXPECT_EQ(rows[at].tip, "Forgets the sizes of what is worn now.");
    EXPECT_TRUE(rows[at].enabled);
    // Stops before the button, which stays enabled even with nothing worn.
    for (std::size_t i = 0; i < at; ++i)
        EXPECT_FALSE(rows[i].enabled) << rows[i].label << ": nothing is worn yet";
}

TEST_F(ClothesTest, NothingWornTellsNothingAndChangesNothing) {
    // A comment, a size, a line that is no setting and an item: a file written anew from parsed
    // values would hardly come out the same, byte for byte.
    const std::string hand_edited = "# my sizes\r\nsize.p_lucia_tshirt_fb1_005=12\r\n"
                                    "not a setting\r\nitem.1A2B0001=p_lucia_tshirt_fb1_005_v2\r\n";
    data.write("garments.ini", hand_edited);
    start();
    frames(4);
    EXPECT_EQ(text(kClothes, "Top"), "not known");
    for (const Row& row : host.rows_of(kClothes))
        if (row.kind == RowKind::float_slider)
            standin::call_row<FloatSliderCallback>(row, 5.0f);
    EXPECT_TRUE(host.press(kClothes, "Back to Defaults"));
    // Three seconds of frames, then a full stop, so a write that is delayed or left for shutdown
    // would show as well.
    frames(12);
    stop();
    EXPECT_EQ(data.read("garments.ini"), hand_edited) << "nothing was changed, nothing written";
}

} // namespace
} // namespace ampleform::testing
