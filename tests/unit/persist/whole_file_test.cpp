/*
 * Checks that a write swaps in a file's whole text and that a read hands back the bytes unchanged,
 * using real files in a temporary folder. A write goes through a ".new" file beside the target and
 * then takes the target's place, so the tests also try left-overs and folders under both names. A
 * failed write returns false and leaves the old text readable; a failed read returns std::nullopt.
 */
#include "persist/whole_file.h"
#include "support/full_disk.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace ampleform {
namespace {

// Longer than kNew, 35 bytes against 7, so an old tail left behind by a shorter write would show.
const std::string kOld = "old=1\r\nand=more than the new text\r\n";
const std::string kNew = "new=2\r\n";

TEST(WholeFile, AWriteReplacesTheFileAndLeavesNothingBeside) {
    const testing::TempFolder folder;
    const std::string path = folder.file("state.ini");
    ASSERT_TRUE(write_whole_file(path, kOld)) << "made where there was none";
    EXPECT_EQ(folder.read("state.ini"), kOld);
    ASSERT_TRUE(write_whole_file(path, kNew));
    EXPECT_EQ(folder.read("state.ini"), kNew);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "state.ini.new"));
    // Empty text still makes a file of no bytes; it does not remove the file.
    ASSERT_TRUE(write_whole_file(path, ""));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "state.ini"));
    EXPECT_EQ(folder.read("state.ini"), "");
}

TEST(WholeFile, ALeftOverNewFileIsWrittenOver) {
    const testing::TempFolder folder;
    // Far longer than kNew, so the left-over has to be cut off and not just written over from its
    // start.
    folder.write("saves.ini.new", std::string(20000, 'x'));
    ASSERT_TRUE(write_whole_file(folder.file("saves.ini"), kNew));
    EXPECT_EQ(folder.read("saves.ini"), kNew);
}

// However far a full disk lets the write get, the old file stays whole, and
// a file that was not there is not made.
TEST(WholeFile, ADiskThatFillsUpLeavesTheOldFile) {
    // kNew is 7 bytes, so the rooms are 0, 3 and 6: nothing fits, a part fits, and all but the
    // last byte fits.
    for (const std::size_t room : {std::size_t{0}, kNew.size() / 2, kNew.size() - 1}) {
        SCOPED_TRACE(room);
        const testing::TempFolder folder;
        folder.write("state.ini", kOld);
        // Made after the old file is written, so the limit bears on the tested writes alone.
        const testing::FullDisk disk(room);
        EXPECT_FALSE(write_whole_file(folder.file("state.ini"), kNew));
        EXPECT_EQ(folder.read("state.ini"), kOld);
        EXPECT_FALSE(write_whole_file(folder.file("saves.ini"), kNew));
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "saves.ini"));
    }
}

TEST(WholeFile, ADiskWithRoomEnoughWritesItAll) {
    const testing::TempFolder folder;
    folder.write("state.ini", kOld);
    // Exactly the 7 bytes of kNew: the limit itself still counts as enough.
    const testing::FullDisk disk(kNew.size());
    EXPECT_TRUE(write_whole_file(folder.file("state.ini"), kNew));
    EXPECT_EQ(folder.read("state.ini"), kNew);
}

TEST(WholeFile, WhereNoFileCanBeMadeTheWriteFails) {
    const testing::TempFolder folder;
    EXPECT_FALSE(write_whole_file(folder.file("absent/state.ini"), kNew));
    std::filesystem::create_directory(folder.path() / "state.ini");
    EXPECT_FALSE(write_whole_file(folder.file("state.ini"), kNew)) << "a folder in the way";
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "state.ini"));
    std::filesystem::create_directory(folder.path() / "saves.ini.new");
    EXPECT_FALSE(write_whole_file(folder.file("saves.ini"), kNew)) << "a folder for the new file";
}

TEST(WholeFile, AReadGivesTheBytesAsTheyAre) {
    const testing::TempFolder folder;
    // The explicit length of 6 keeps the zero byte, where a plain C string would end. The line
    // ends, the byte beyond ASCII and the last lone "\r" would show any text-mode translation.
    const std::string bytes = std::string("a\0b\r\n\xFF", 6) + std::string(40000, 'z') + "\r";
    folder.write("big.ini", bytes);
    EXPECT_EQ(read_whole_file(folder.file("big.ini")), bytes);
    folder.write("empty.ini", "");
    // An empty file gives a held empty string, which is not equal to the std::nullopt of a failed
    // read.
    EXPECT_EQ(read_whole_file(folder.file("empty.ini")), "");
}

TEST(WholeFile, AFileThatCannotBeReadGivesNothing) {
    const testing::TempFolder folder;
    EXPECT_EQ(read_whole_file(folder.file("missing.ini")), std::nullopt);
    std::filesystem::create_directory(folder.path() / "folder.ini");
    EXPECT_EQ(read_whole_file(folder.file("folder.ini")), std::nullopt);
}

} // namespace
} // namespace ampleform
