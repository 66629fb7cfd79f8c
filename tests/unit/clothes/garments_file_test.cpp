/*
 * Checks the text form of the garment store in both directions and then the file on disk. Text is
 * made from a GarmentBook by garments_file_text and read back through parse_settings_text and
 * garments_from_settings, so most cases need no disk. The last tests use a temporary folder to
 * follow the store's changed mark: it is cleared by a write that worked and stays set after one
 * that failed, which is what lets a later write try again.
 */
#include "clothes/garments_file.h"
#include "support/full_disk.h"
#include "support/temp_folder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace ampleform {
namespace {

// Compared byte for byte, line ends included, so any change to the wording in the code has to be
// made here too.
constexpr const char* kHeader =
    "# Ampleform: clothes per garment, percent. size, belly: larger than the body. under, chest, "
    "butt, arms: the skin\r\n"
    "# smaller below it. hips: the garment smaller there. love: less of the shape's love handles "
    "while worn. Delete a line for the default. While the game runs: Tools > Reload Settings "
    "Files after a change.\r\n";
constexpr const char* kItemsHeader = "# Items seen and their models.\r\n";

// Takes the two steps of a read without a file: lines into keys and values, then those into
// garments and items.
GarmentBook read_text(const std::string& text) {
    return garments_from_settings(parse_settings_text(text));
}

TEST(GarmentsFileText, GivenValuesInKeyOrderThenTheItemsInIdOrder) {
    GarmentBook book;
    book.garments["p_lucia_tshirt_fb1_005"][GarmentField::size] = 2.5f;
    // A 0 that was given is written as a line, unlike a field left unset.
    book.garments["p_lucia_tshirt_fb1_005"][GarmentField::arms] = 0;
    // Numbers are written with up to six significant digits: 12.345678 becomes 12.3457, and 1e-5
    // comes out as 1e-05.
    book.garments["a_dress_fb1_001"][GarmentField::belly] = 12.345678f;
    book.garments["a_dress_fb1_001"][GarmentField::hips] = 0.1f;
    book.garments["a_dress_fb1_001"][GarmentField::love] = 100;
    book.garments["a_dress_fb1_001"][GarmentField::under] = 1e-5f;
    // An entry with no field given produces no line, so it doesn't survive a write and a read.
    book.garments["all_unset"] = GarmentSettings{};
    // The largest id and 0 show that ids are padded to eight upper-case hex digits and that the
    // order is that of the unsigned number. An item with an empty model still gets its line.
    book.seen_items[0xFFFFFFFF] = "last";
    book.seen_items[0xAB] = "p_lucia_tshirt_fb1_005_v2";
    book.seen_items[0] = "";

    EXPECT_EQ(garments_file_text(book), std::string(kHeader) +
                                            "belly.a_dress_fb1_001=12.3457\r\n"
                                            "under.a_dress_fb1_001=1e-05\r\n"
                                            "hips.a_dress_fb1_001=0.1\r\n"
                                            "love.a_dress_fb1_001=100\r\n"
                                            "size.p_lucia_tshirt_fb1_005=2.5\r\n"
                                            "arms.p_lucia_tshirt_fb1_005=0\r\n" +
                                            kItemsHeader +
                                            "item.00000000=\r\n"
                                            "item.000000AB=p_lucia_tshirt_fb1_005_v2\r\n"
                                            "item.FFFFFFFF=last\r\n");
}

TEST(GarmentsFileText, AnEmptyStoreWritesTheCommentsOnly) {
    EXPECT_EQ(garments_file_text({}), std::string(kHeader) + kItemsHeader);
}

TEST(GarmentsFileRead, ValuesAreClampedToTheirLimits) {
    struct Case {
        const char* line;
        GarmentField field;
        float value;
    };
    // A number is read as far as it goes, so "3cm" is 3, "lots" is 0 and "0x20" is 32. Values that
    // aren't finite become 0 and not the limit: 1e40 is too large for a float, so size ends at 0
    // while 12 is cut to 10.
    const Case cases[] = {
        {"size.k=12", GarmentField::size, 10},       {"belly.k=20", GarmentField::belly, 15},
        {"love.k=150", GarmentField::love, 100},     {"under.k=-4", GarmentField::under, 0},
        {"chest.k= 7.5", GarmentField::chest, 7.5f}, {"butt.k=3cm", GarmentField::butt, 3},
        {"hips.k=lots", GarmentField::hips, 0},      {"arms.k=inf", GarmentField::arms, 0},
        {"arms.k=nan", GarmentField::arms, 0},       {"size.k=1e40", GarmentField::size, 0},
        {"size.k=-0", GarmentField::size, 0},        {"love.k=0x20", GarmentField::love, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const GarmentBook book = read_text(std::string(c.line) + "\n");
        ASSERT_EQ(book.garments.size(), 1u);
        // All other fields stay unset, so the comparison also shows that the line touched no field
        // but its own.
        GarmentSettings expected;
        expected[c.field] = c.value;
        EXPECT_EQ(book.garments.at("k"), expected);
        EXPECT_FALSE(std::signbit(book.garments.at("k")[c.field]));
    }
}

TEST(GarmentsFileRead, ItemsKeepTheirModelTextAsItStands) {
    // Keys are taken in byte order: of the two that read as item 0, "item.zz" comes last.
    const GarmentBook book = read_text("item.0000ABCD=p_lucia_bra_fb1_002\n"
                                       "item.ef=a model = with spaces \n"
                                       "item.123456789=beyond 32 bits\n"
                                       "item.zz=no number\n"
                                       "item.=empty\n"
                                       "item.-2=as strtoul takes a sign\n");
    // Ids are read as hex whatever their case or length, so "ef" is 0xEF. An id beyond 32 bits
    // stops at the largest one, where dropping the upper digits would give 0x23456789. A minus
    // wraps round, which turns -2 into 0xFFFFFFFE.
    EXPECT_EQ(book.seen_items, (SeenItems{{0, "no number"},
                                          {0xABCD, "p_lucia_bra_fb1_002"},
                                          {0xEF, "a model = with spaces "},
                                          {0xFFFFFFFE, "as strtoul takes a sign"},
                                          {0xFFFFFFFF, "beyond 32 bits"}}));
    EXPECT_TRUE(book.garments.empty());
}

// A file edited by hand and cut short: nothing it still says about a garment
// is lost, and writing it back keeps every garment with its values in range.
TEST(GarmentsFileRead, ADamagedFileLosesNoGarment) {
    // Five lines must leave no trace: the one without "=", "Size" with a capital, the key without
    // a dot, the garbage and the commented one. Of the two love lines the later wins, 99 is cut to
    // 15, and "x" counts as a given 0. The last line has no line end and is still read.
    const std::string damaged = std::string(kHeader) + "size.tshirt_fb1_001=3\r\n"
                                                       "this line has no equals sign\r\n"
                                                       "Size.tshirt_fb1_001=9\r\n"
                                                       "sizetshirt_fb1_001=9\r\n"
                                                       "\x01\xFF\xFE garbage=\x80\r\n"
                                                       "belly.tshirt_fb1_001=99\r\n"
                                                       "#size.commented_fb1_001=4\r\n"
                                                       "love.dress_fb1_002=40\r\n"
                                                       "love.dress_fb1_002=45\r\n"
                                                       "hips.dress_fb1_002=x\r\n"
                                                       "under.cut_fb1_003=2";
    const GarmentBook book = read_text(damaged);

    GarmentSettings tshirt;
    tshirt[GarmentField::size] = 3;
    tshirt[GarmentField::belly] = 15;
    GarmentSettings dress;
    dress[GarmentField::love] = 45;
    dress[GarmentField::hips] = 0;
    GarmentSettings cut;
    cut[GarmentField::under] = 2;
    const GarmentEntries expected{
        {"tshirt_fb1_001", tshirt}, {"dress_fb1_002", dress}, {"cut_fb1_003", cut}};
    EXPECT_EQ(book.garments, expected);
    // What was read is already in range and free of the bad lines, so a write and a second read
    // must give the same book.
    EXPECT_EQ(read_text(garments_file_text(book)), book);
}

TEST(GarmentsFile, WrittenAndReadBackIntoTheStore) {
    const testing::TempFolder folder;
    GarmentStore store;
    store.set_value("p_lucia_tshirt_fb1_005", GarmentField::size, 2.5f);
    store.learn_item(0x1A2B0001, "p_lucia_tshirt_fb1_005_v2");
    write_garments_file(folder.data_folder(), store);
    // A write that worked clears the mark, so the same contents aren't written again.
    EXPECT_FALSE(store.changed());
    EXPECT_EQ(folder.read("garments.ini"), garments_file_text(store.copy()));

    // A second, empty store makes sure that the contents come from the file and not from memory.
    GarmentStore again;
    read_garments_file(folder.data_folder(), again);
    EXPECT_EQ(again.copy(), store.copy());
}

TEST(GarmentsFile, AFileThatCannotBeWrittenIsTriedAgain) {
    const testing::TempFolder folder;
    GarmentStore store;
    store.set_value("k", GarmentField::size, 1);
    // The folder doesn't exist, so the file can't be opened. The mark must stay set or the change
    // would be lost without a word.
    write_garments_file(folder.file("missing folder") + "/", store);
    EXPECT_TRUE(store.changed());
}

TEST(GarmentsFile, AWriteThatFailsOnItsLastByteLeavesTheOldFile) {
    const testing::TempFolder folder;
    GarmentStore store;
    // Writes a file with the comments only, which is the old file the failed write has to leave in
    // place.
    write_garments_file(folder.data_folder(), store);
    const std::string old_file = folder.read("garments.ini");
    store.set_value("k", GarmentField::size, 1);
    // Room for all but one byte of the new text: the failure comes only at the very end, when
    // nearly everything has been written. Writing straight over the old file would have destroyed
    // it by then.
    const testing::FullDisk disk(garments_file_text(store.copy()).size() - 1);
    write_garments_file(folder.data_folder(), store);
    EXPECT_TRUE(store.changed());
    EXPECT_EQ(folder.read("garments.ini"), old_file);
}

TEST(GarmentsFile, AMissingFileGivesNoGarments) {
    const testing::TempFolder folder;
    GarmentStore store;
    store.set_value("k", GarmentField::size, 1);
    // A missing file reads as an empty one and not as "keep what you have", so the size set for
    // "k" is gone afterwards.
    read_garments_file(folder.data_folder(), store);
    EXPECT_EQ(store.copy(), GarmentBook{});
}

} // namespace
} // namespace ampleform
