// The clothes fit's texts, byte for byte: each character's "clothes:" line,
// the summary line of what the poses did, and the Clothes Fit Now row.
#include "clothes/fit_texts.h"
#include "garment_sizes.h"

#include <gtest/gtest.h>
#include <string>

namespace ampleform {
namespace {

using testing::garment_sizes;

// The bottoms are present with sizes but no garment name, which is what makes the line print "?"
// for them. The whole-body values are set by hand here and not worked out from the slots' sizes.
// Hips have no such value, so the 15 given to the bottoms is the only source for "hips -15.0%".
WornGarments jacket_over_tshirt_and_pants() {
    WornGarments worn;
    worn.present[GarmentSlot::top] = true;
    worn.garment[GarmentSlot::top] = "p_lucia_tshirt_fb1_005_v2";
    worn.also_worn[GarmentSlot::top] = "p_lucia_jacket_fb1_003";
    worn.settings[GarmentSlot::top] = garment_sizes(2.5f, 4);
    worn.present[GarmentSlot::bottoms] = true;
    worn.settings[GarmentSlot::bottoms] = garment_sizes(1, 0, 15);
    worn.under = 30;
    worn.chest = 5;
    worn.butt = 10;
    worn.arms = 2.5f;
    worn.love = 20;
    return worn;
}

TEST(FitTexts, ACharactersLineNamesHerStageSizesAndEverySlotWorn) {
    const WornGarments worn = jacket_over_tshirt_and_pants();
    EXPECT_EQ(
        character_fit_line({"Lucia", 12, 2.7f, 9, 3.25f, 45, &worn}),
        "Lucia stage High 5: shoulder width 2.70 cm, arms out 9.0 deg, arm gap 3.25, belly "
        "physics 45%, top p_lucia_tshirt_fb1_005_v2 with p_lucia_jacket_fb1_003 +2.5% belly "
        "+4.0%, bottoms ? +1.0% belly +0.0%, under: belly -30.0% chest -5.0% butt -10.0% arms "
        "-2.5%, hips -15.0%, love handles -20.0%");
    // With no slot present the line goes straight from the belly physics to "under:". A gap of
    // nullopt reads "off", and a reduction of 0 still prints with its minus sign.
    const WornGarments nothing;
    EXPECT_EQ(character_fit_line({"Jason", 4, 0, 0, std::nullopt, 0, &nothing}),
              "Jason stage Chubby 1: shoulder width 0.00 cm, arms out 0.0 deg, arm gap off, belly "
              "physics 0%, under: belly -0.0% chest -0.0% butt -0.0% arms -0.0%, hips -0.0%, love "
              "handles -0.0%");
    // The gap 3.25 above fits its 4 characters whole, while -12.5 is cut to "-12.". The first 80
    // characters are enough to show this.
    EXPECT_EQ(character_fit_line({"Jason", 13, 0, 0, -12.5f, 0, &nothing}).substr(0, 80),
              "Jason stage Max: shoulder width 0.00 cm, arms out 0.0 deg, arm gap -12., belly p")
        << "the gap's text cut to 4 characters";
}

TEST(FitTexts, ALongLineStopsAt639Characters) {
    // The text up to the belly physics is 95 characters and the two names are 600, so the top's
    // part alone passes 639 and the bottoms and the "under:" part must be missing.
    WornGarments worn = jacket_over_tshirt_and_pants();
    worn.garment[GarmentSlot::top] = std::string(300, 't');
    worn.also_worn[GarmentSlot::top] = std::string(300, 'a');
    worn.present[GarmentSlot::bra] = true;
    worn.garment[GarmentSlot::bra] = "p_bra";
    const std::string line = character_fit_line({"Lucia", 12, 2.7f, 9, 3.25f, 45, &worn});
    EXPECT_EQ(line.size(), 639u);
    EXPECT_EQ(line.find("bottoms"), std::string::npos) << "no part after the line is full";
    EXPECT_EQ(line.find("under:"), std::string::npos);
}

TEST(FitTexts, TheSummaryLineTakesTheBellySwingBackToZero) {
    FitCounters counters;
    // Lengths are held in metres and printed in millimetres: 0.0123 gives 12.3 mm.
    counters.moved_off = 0.0123f;
    counters.skin_in = 0.0045f;
    counters.arms_in_frame = 7;
    counters.turned = 3;
    counters.belly_swing = 0.0216f;
    EXPECT_EQ(fit_summary_line(counters),
              "clothes: moved off the body by up to 12.3 mm, the skin under them in by up to 4.5 "
              "mm; arms in the frame: 7, in copies: 0, turned: 3, belly swung by up to 21.6 mm");
    // Writing the summary resets the swing, so each line reports the largest one since the line
    // before. The other counters keep their values, as the second text shows.
    EXPECT_EQ(counters.belly_swing.load(), 0);
    counters.shared_owners = 1;
    counters.copies_faulted = true;
    EXPECT_EQ(fit_summary_line(counters),
              "clothes: moved off the body by up to 12.3 mm, the skin under them in by up to 4.5 "
              "mm; arms in the frame: 7, in copies: 0, turned: 3, belly swung by up to 0.0 mm (an "
              "owner is shared) (a fault: copies left alone)");
}

TEST(FitTexts, TheClothesFitNowRowInTheOrderItsCasesApply) {
    // Each row sets flags that later cases would also answer to, so the texts show the order: the
    // reason, then the fault, then the switch, then the stage, then the figures. The fourth row
    // has both the stage flag and the switch against it and reads "switched off". In the last row
    // the first two figures are metres shown in mm, the shoulders are already cm, and 12.4 degrees
    // is rounded to 12.
    const struct {
        FitNow now;
        const char* text;
    } cases[] = {
        {{"a game thread stayed inside the pose routine", true, true, true, 0, 0, 0, 0},
         "off: a game thread stayed inside the pose routine"},
        {{"", true, true, true, 0, 0, 0, 0}, "off after a fault (restart)"},
        {{"", false, true, true, 0.01f, 0, 3, 4}, "none at this stage"},
        {{"", false, true, false, 0, 0, 0, 0}, "switched off"},
        {{"", false, false, true, 0.0042f, 0.0108f, 1.5f, 12.4f},
         "off the body 4.2 mm, skin in 10.8 mm, shoulders +1.5 cm, arms out 12 deg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clothes_fit_now_text(c.now), c.text);
}

} // namespace
} // namespace ampleform
