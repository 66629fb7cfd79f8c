// The Clothes page in the stand-in host's menu: its rows following what the
// played character wears, the sliders and the button changing the garments'
// sizes, and garments.ini written after the changes.
#include "base/host.h"
#include "clothes/clothes_page.h"
#include "clothes/garments_file.h"
#include "host.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace ampleform {
namespace {

using standin::RowKind;

constexpr const char* kPage = "Ampleform Clothes";
constexpr const char* kTshirt = "p_lucia_tshirt_fb1_005_v2";
// What sizes are filed under: the model name cut after its number, so kTshirt's "_v2" and kDress's
// "_long" are not part of the key.
constexpr const char* kTshirtKey = "p_lucia_tshirt_fb1_005";
constexpr const char* kDress = "p_lucia_dress_fb1_021_long";
constexpr const char* kDressKey = "p_lucia_dress_fb1_021";
// A quarter second has an exact binary form, so the clock adds up without rounding: eight frames
// are exactly 2 s. The tests that look one frame before and right at the two-second mark rest on
// this.
constexpr double kFrame = 0.25;

const std::vector<std::string> kTopRows = {"Top, Dress or Skirt",
                                           "Top",
                                           "Belly Under Top",
                                           "Chest Under Top",
                                           "Butt Under Top",
                                           "Top Hips",
                                           "Love Handles With Top",
                                           "Arms Under Top",
                                           "Top Size",
                                           "Top Belly"};
// "Bottoms" stands here twice because two rows of the page carry that label; rows_labelled must
// find a separate row for each of them. "Bra" below is the same.
const std::vector<std::string> kBottomsRows = {
    "Bottoms",      "Bottoms",      "Belly Under Bottoms",       "Butt Under Bottoms",
    "Bottoms Hips", "Bottoms Size", "Love Handles With Bottoms", "Bottoms Belly"};
const std::vector<std::string> kBraRows = {"Bra", "Bra", "Chest Under Bra", "Bra Size"};

// An empty name leaves the slot not present. Passing the same model as top and bottoms is how the
// tests put a dress on. The sizes are not filled in here; the page has to get them from the store.
WornGarments wearing(const char* top, const char* bottoms = "", const char* bra = "") {
    WornGarments worn;
    const char* const garments[] = {top, bottoms, bra};
    for (const GarmentSlot slot : kGarmentSlots) {
        // Picks by the slot's row, so the array above must stay in the order top, bottoms, bra.
        worn.garment[slot] = garments[row_of(slot)];
        worn.present[slot] = !worn.garment[slot].empty();
    }
    return worn;
}

class ClothesPageTest : public ::testing::Test {
  protected:
    ClothesPageTest() {
        host::attach(&menu.table());
        add_clothes_page(host::create_page("Ampleform"), store, switches);
    }
    // What is worn is kept outside the fixture, so it is cleared or the next test would start
    // dressed. The body runs before the members are destroyed, so the host is detached while the
    // menu still exists.
    ~ClothesPageTest() override {
        show_no_garments();
        host::detach();
    }

    // The clock moves on before each follow-up and runs on between calls: the first follow-up of a
    // test is at 0.25 s, the fourth at 1 s.
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            clock += kFrame;
            clothes_page_follow_up(clock, data.data_folder());
        }
    }

    // The rows of the page with the label, in page order, whatever their kind.
    std::vector<standin::Row> rows_labelled(const std::vector<std::string>& labels) const {
        std::vector<standin::Row> found;
        std::vector<standin::Row> rows = menu.rows_of(kPage);
        for (const std::string& label : labels) {
            const auto row = std::ranges::find(rows, label, &standin::Row::label);
            EXPECT_NE(row, rows.end()) << label;
            if (row != rows.end()) {
                found.push_back(*row);
                // Taken out of the copy once found, so a label listed twice needs two rows and
                // can't match the first one again. A missing label fails the test but lets the
                // search go on with the rest.
                rows.erase(row);
            }
        }
        return found;
    }

    bool usable(const std::vector<std::string>& labels) const {
        const std::vector<standin::Row> rows = rows_labelled(labels);
        // True for an empty list as well, but a label that was not found has already failed the
        // test in rows_labelled.
        return std::ranges::all_of(rows, &standin::Row::enabled);
    }
    bool unusable(const std::vector<std::string>& labels) const {
        const std::vector<standin::Row> rows = rows_labelled(labels);
        // Not the opposite of usable: when some rows are enabled and others not, both return
        // false, so a half-updated group fails either check.
        return std::ranges::none_of(rows, &standin::Row::enabled);
    }

    float slider(const char* label) const {
        return menu.find_row(kPage, label, RowKind::float_slider).value().value_float;
    }
    // A callback the host calls whatever the row shows, as one racing a frame would.
    void call_slider(const char* label, float value) const {
        const standin::Row row = menu.find_row(kPage, label, RowKind::float_slider).value();
        standin::call_row<FloatSliderCallback>(row, value);
    }
    std::string garment_text(const char* label) {
        return menu.draw_text(kPage, label, 128).value().text;
    }
    int changes() const { return switches.change_counter.load(); }

    standin::Host menu;
    GarmentStore store;
    Switches switches;
    // A new folder for each test. Reading garments.ini gives "" until the page has written it,
    // which is how the tests below tell that no write has happened yet.
    testing::TempFolder data;
    double clock = 0;
};

TEST_F(ClothesPageTest, EveryRowIsUnusableWhileNothingIsWorn) {
    EXPECT_TRUE(unusable(kTopRows));
    EXPECT_TRUE(unusable(kBottomsRows));
    EXPECT_TRUE(unusable(kBraRows));
    frames(2);
    // One call for each row, 10 + 8 + 4 = 22, and none added by the two follow-ups.
    EXPECT_TRUE(menu.enable_calls().size() ==
                kTopRows.size() + kBottomsRows.size() + kBraRows.size())
        << "the follow-up leaves rows that did not change alone";
    EXPECT_EQ(garment_text("Top"), "not known");
    EXPECT_TRUE(menu.press(kPage, "Back to Defaults"));
}

TEST_F(ClothesPageTest, TheRowsOfWhatIsWornShowItsSizes) {
    store.set_value(kTshirtKey, GarmentField::size, 2);
    store.set_value("p_lucia_bra_fb1_002", GarmentField::chest, 30);
    // Only says what is worn; the rows are looked at after the next follow-up, which carries it to
    // the page.
    show_garments(wearing(kTshirt, "", "p_lucia_bra_fb1_002"));
    frames(1);
    EXPECT_TRUE(usable(kTopRows));
    EXPECT_TRUE(unusable(kBottomsRows));
    EXPECT_TRUE(usable(kBraRows));
    EXPECT_EQ(slider("Top Size"), 2);
    EXPECT_EQ(slider("Top Belly"), 0);
    EXPECT_EQ(slider("Chest Under Bra"), 30);
    EXPECT_EQ(garment_text("Top"), kTshirtKey);
    EXPECT_EQ(menu.draw_text(kPage, "Bottoms", 128)->text, "not known");

    WornGarments layered = wearing(kTshirt);
    layered.also_worn[GarmentSlot::top] = "p_lucia_jacket_fb1_003, p_lucia_coat_fb1_001";
    show_garments(layered);
    frames(1);
    // The row shows the key, without "_v2", then "with" and the garments worn over it.
    EXPECT_EQ(garment_text("Top"),
              "p_lucia_tshirt_fb1_005 with p_lucia_jacket_fb1_003, p_lucia_coat_fb1_001");
    EXPECT_TRUE(unusable(kBraRows)) << "the bra was taken off";

    show_no_garments();
    frames(1);
    EXPECT_TRUE(unusable(kTopRows));
}

TEST_F(ClothesPageTest, ADressShowsItsTopRowsOnlyWithTheDressSizes) {
    // One model in both slots is a dress. Its sizes belong to the top rows alone, so the bottoms
    // rows stay unusable although that slot is filled.
    show_garments(wearing(kDress, kDress));
    frames(1);
    EXPECT_TRUE(usable(kTopRows));
    EXPECT_TRUE(unusable(kBottomsRows));
    // Nothing is stored for the dress, so these are the values a dress starts from; the t-shirt's
    // belly starts from 0.
    EXPECT_EQ(slider("Belly Under Top"), 5);
    EXPECT_EQ(slider("Chest Under Top"), 5);
    EXPECT_EQ(slider("Butt Under Top"), 10);
    EXPECT_EQ(slider("Top Hips"), 15);
    EXPECT_EQ(slider("Top Size"), 0);
}

TEST_F(ClothesPageTest, ASliderKeepsItsValueForTheGarmentWorn) {
    show_garments(wearing(kTshirt));
    frames(1);
    const int before = changes();
    EXPECT_TRUE(menu.move_float_slider(kPage, "Top Size", 2.5f));
    GarmentSettings stored;
    stored[GarmentField::size] = 2.5f;
    // The move is stored under the key, not under the full model name, and touches no field but
    // the one moved.
    EXPECT_EQ(store.entry(kTshirtKey), stored);
    EXPECT_EQ(changes(), before + 1);
    EXPECT_TRUE(store.changed());

    EXPECT_TRUE(menu.move_float_slider(kPage, "Love Handles With Top", 250));
    EXPECT_EQ(store.entry(kTshirtKey).value()[GarmentField::love], 100) << "kept to its limit";
    EXPECT_EQ(changes(), before + 2);
}

TEST_F(ClothesPageTest, MovesThatChangeNothingAreLeftAlone) {
    show_garments(wearing(kTshirt));
    frames(1);
    // Clears the mark that the store has changed, so that changed() further down speaks of these
    // three calls only.
    store.take_for_write();
    const int before = changes();
    call_slider("Bottoms Size", 5);                                   // nothing worn there
    call_slider("Top Size", 0.005f);                                  // within 0.01 of 0
    // Comparisons such as < and > with NaN are false, so a check of the distance to the old value
    // or a plain clamp would not stop it; it needs a test of its own.
    call_slider("Top Size", std::numeric_limits<float>::quiet_NaN()); // not a number
    EXPECT_EQ(changes(), before);
    EXPECT_FALSE(store.changed());
    // Not even an empty entry may be left behind for the garment.
    EXPECT_EQ(store.copy(), GarmentBook{});
}

TEST_F(ClothesPageTest, TheFollowUpsOwnMovesAreNoChanges) {
    // The host now calls a slider's callback when the plug-in itself sets the value. Setting Top
    // Belly from 0 to 4 then looks like a move by the player, and must neither raise the counter
    // nor mark the store for writing.
    menu.set_echo_value_sets(true);
    store.set_value(kTshirtKey, GarmentField::belly, 4);
    store.take_for_write();
    show_garments(wearing(kTshirt));
    const int before = changes();
    frames(1);
    EXPECT_EQ(slider("Top Belly"), 4);
    EXPECT_EQ(changes(), before);
    EXPECT_FALSE(store.changed());
}

TEST_F(ClothesPageTest, TheRowsFollowAChangeMadeElsewhere) {
    show_garments(wearing(kTshirt));
    frames(1);
    // Writing to the store alone does not reach the page: whoever changes sizes elsewhere must
    // call note_change too, or the rows go on showing the old value.
    store.set_value(kTshirtKey, GarmentField::arms, 12);
    frames(1);
    EXPECT_EQ(slider("Arms Under Top"), 0) << "nothing said the sizes changed";
    switches.note_change();
    frames(1);
    EXPECT_EQ(slider("Arms Under Top"), 12);
}

TEST_F(ClothesPageTest, BackToDefaultsForgetsWhatIsWornOnce) {
    store.set_value(kDressKey, GarmentField::size, 3);
    store.set_value(kTshirtKey, GarmentField::size, 4);
    store.take_for_write();
    show_garments(wearing(kDress, kDress));
    frames(1);
    const int before = changes();
    EXPECT_TRUE(menu.press(kPage, "Back to Defaults"));
    // The entry is removed rather than filled with defaults. The t-shirt, stored but not worn,
    // keeps its own.
    EXPECT_EQ(store.entry(kDressKey), std::nullopt);
    EXPECT_TRUE(store.entry(kTshirtKey).has_value());
    // The dress fills two slots, yet forgetting it counts as one change.
    EXPECT_EQ(changes(), before + 1);
    EXPECT_TRUE(store.changed());
    frames(1);
    EXPECT_EQ(slider("Top Size"), 0);
    EXPECT_EQ(slider("Top Hips"), 15);
}

TEST_F(ClothesPageTest, GarmentsIniIsWrittenOnceTheChangesHaveStoodStillForTwoSeconds) {
    show_garments(wearing(kTshirt));
    frames(1);
    menu.move_float_slider(kPage, "Top Size", 1);
    frames(1);
    menu.move_float_slider(kPage, "Top Size", 2);
    frames(8); // the last move was seen 1.75 s ago
    EXPECT_EQ(data.read("garments.ini"), "");
    // The second move is first seen at 0.75 s and the eighth follow-up came at 2.5 s. This one is
    // at 2.75 s, exactly 2 s after; the first move's earlier start no longer counts.
    frames(1);
    EXPECT_EQ(data.read("garments.ini"), garments_file_text(store.copy()));
    EXPECT_NE(data.read("garments.ini").find("size.p_lucia_tshirt_fb1_005=2\r\n"),
              std::string::npos);
    EXPECT_FALSE(store.changed());
}

// A file cut short after a hand edit with values out of range: the next
// write, after a change on the page, keeps every garment it held.
TEST_F(ClothesPageTest, TheNextWriteKeepsEveryGarmentOfAHandEditedFile) {
    // 25 is above the limit for size and -5 below the one for love, one line means nothing, and
    // the last line has no line end.
    data.write("garments.ini", "size.p_lucia_dress_fb1_021=25\r\n"
                               "what is this\r\n"
                               "love.old_coat_fb1_007=-5\r\n"
                               "belly.p_lucia_tshirt_fb1_005=3\r\n"
                               "item.1A2B0004=p_lucia_dress_fb1_021_long\r\n"
                               "hips.p_lucia_pants_fb1_012=1");
    read_garments_file(data.data_folder(), store);
    show_garments(wearing(kTshirt));
    frames(1);
    EXPECT_EQ(slider("Top Belly"), 3);
    menu.move_float_slider(kPage, "Top Size", 1.5f);
    // The first of the nine sees the move, the ninth comes 2 s later and writes.
    frames(9);
    // The limits show in the file: 25 became 10 and -5 became 0. The meaningless line is gone, the
    // cut last line is kept. Garments come sorted by key, each with size ahead of belly, and the
    // items follow after all of them.
    EXPECT_EQ(
        data.read("garments.ini"),
        std::string(
            "# Ampleform: clothes per garment, percent. size, belly: larger than the body. under, "
            "chest, butt, arms: the skin\r\n"
            "# smaller below it. hips: the garment smaller there. love: less of the shape's love "
            "handles while worn. Delete a line for the default. While the game runs: Tools > "
            "Reload "
            "Settings Files after a change.\r\n"
            "love.old_coat_fb1_007=0\r\n"
            "size.p_lucia_dress_fb1_021=10\r\n"
            "hips.p_lucia_pants_fb1_012=1\r\n"
            "size.p_lucia_tshirt_fb1_005=1.5\r\n"
            "belly.p_lucia_tshirt_fb1_005=3\r\n"
            "# Items seen and their models.\r\n"
            "item.1A2B0004=p_lucia_dress_fb1_021_long\r\n"));
}

TEST_F(ClothesPageTest, AnItemLearntIsWrittenAtOnceThenAtMostEveryTwoSeconds) {
    frames(1);
    store.learn_item(1, kTshirt);
    // No slider moved, so there is no waiting for stillness: the item is in the file at 0.5 s, its
    // number as eight hex digits.
    frames(1);
    EXPECT_NE(data.read("garments.ini").find("item.00000001=" + std::string(kTshirt)),
              std::string::npos);
    store.learn_item(2, kDress);
    // These end at 2.25 s, 1.75 s after the write at 0.5 s. The next follow-up, at 2.5 s, may
    // write again.
    frames(7);
    EXPECT_EQ(data.read("garments.ini").find("item.00000002"), std::string::npos);
    frames(1);
    EXPECT_NE(data.read("garments.ini").find("item.00000002"), std::string::npos);
}

TEST_F(ClothesPageTest, AFileThatCantBeWrittenIsTriedAgainTwoSecondsLater) {
    frames(1);
    // A file can't be opened for writing where a folder has its name, so the write at 0.5 s fails.
    std::filesystem::create_directory(data.path() / "garments.ini"); // a folder in the way
    store.learn_item(1, kTshirt);
    frames(1);
    // A failed write leaves the store marked as changed; otherwise the item would be lost with
    // nothing left to trigger another try.
    EXPECT_TRUE(store.changed());
    std::filesystem::remove(data.path() / "garments.ini");
    // The way is free again, but the follow-ups up to 2.25 s don't try; the one at 2.5 s does.
    frames(7);
    EXPECT_EQ(data.read("garments.ini"), "");
    frames(1);
    EXPECT_FALSE(store.changed());
    EXPECT_NE(data.read("garments.ini").find("item.00000001"), std::string::npos);
}

} // namespace
} // namespace ampleform
