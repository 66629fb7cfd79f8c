/*
 * Tests pin the exact text of saves.ini and the lines its reader accepts, using real files in a
 * temporary folder. What is read back goes through expect_same, which compares the slots of both
 * characters, so a surplus entry fails as well as a missing one. The two parameterized suites put
 * a single line in the file and state the entry it must give, or that it gives none. Where a write
 * meets an older file, the bytes on disk are checked: success replaces them completely, failure
 * leaves them as they were.
 */
#include "persist/saves_file.h"
#include "support/full_disk.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace ampleform {
namespace {

// This is also the whole text of a file without slots, so several tests write an empty SlotStages
// first or last and compare the file with this line alone.
constexpr const char* kHeaderLine =
    "# Ampleform per save slot (SARC number): <slot>.<who>=<vanilla level>,<added stages>\r\n";

// Slots go in out of order, 12 before 3 and 9999 before 0, so the text test shows that output
// order does not come from insertion order. The pair -5 and 40 must survive both writing and
// reading unchanged.
SlotStages sample_stages() {
    SlotStages stages;
    stages[Character::jason][12] = {2, 3};
    stages[Character::jason][3] = {-1, 0};
    stages[Character::lucia][9999] = {3, -3};
    stages[Character::lucia][0] = {1, 11};
    stages[Character::lucia][7] = {-5, 40}; // kept as read, never clamped
    return stages;
}

// With equal sizes and every expected slot found, neither side can hold a slot the other lacks. A
// failed ASSERT leaves only this helper, so the calling test goes on after it.
void expect_same(const SlotStages& actual, const SlotStages& expected) {
    for (Character character : kCharacters) {
        SCOPED_TRACE(character_word(character));
        ASSERT_EQ(actual[character].size(), expected[character].size());
        for (const auto& [slot, levels] : expected[character]) {
            const auto found = actual[character].find(slot);
            // This has to be an ASSERT, because the next lines dereference found and must not run
            // when it is the end iterator.
            ASSERT_NE(found, actual[character].end()) << "slot " << slot;
            EXPECT_EQ(found->second.vanilla, levels.vanilla) << "slot " << slot;
            EXPECT_EQ(found->second.extra, levels.extra) << "slot " << slot;
        }
    }
}

// Slots sort as numbers within a character: 3 comes before 12, where sorting as text would put
// "12" first. Lucia's slot 0 still follows Jason's 12, because the character decides before the
// slot does.
TEST(SavesFileText, IsTheHeaderThenJasonThenLuciaInSlotOrder) {
    EXPECT_EQ(saves_file_text(sample_stages()), std::string(kHeaderLine) + "3.jason=-1,0\r\n"
                                                                           "12.jason=2,3\r\n"
                                                                           "0.lucia=1,11\r\n"
                                                                           "7.lucia=-5,40\r\n"
                                                                           "9999.lucia=3,-3\r\n");
    EXPECT_EQ(saves_file_text(SlotStages{}), kHeaderLine);
}

TEST(SavesFile, WrittenBytesAreTheTextAndReadBack) {
    const testing::TempFolder folder;
    ASSERT_TRUE(write_saves_file(folder.data_folder(), sample_stages()));
    EXPECT_EQ(folder.read("saves.ini"), saves_file_text(sample_stages()));
    expect_same(read_saves_file(folder.data_folder()), sample_stages());
}

TEST(SavesFile, WriteReplacesALongerFile) {
    const testing::TempFolder folder;
    // The old content is much longer than the header, so a write that did not shorten the file
    // would leave a tail. That tail ends in a line that would parse as a slot.
    folder.write("saves.ini", std::string(5000, 'x') + "\n4.jason=1,1\n");
    ASSERT_TRUE(write_saves_file(folder.data_folder(), SlotStages{}));
    EXPECT_EQ(folder.read("saves.ini"), kHeaderLine);
}

TEST(SavesFile, WriteFailsWhereNoFileCanBeMade) {
    const testing::TempFolder folder;
    // Joining an empty name appends a separator, so the argument still has the form of a folder.
    // The missing folder is not created by the write. Below, a directory occupying the file's own
    // name makes the write fail too.
    EXPECT_FALSE(write_saves_file((folder.path() / "absent" / "").string(), sample_stages()));
    std::filesystem::create_directory(folder.path() / "saves.ini");
    EXPECT_FALSE(write_saves_file(folder.data_folder(), sample_stages()));
}

TEST(SavesFile, AWriteThatFailsOnItsLastByteLeavesTheOldFile) {
    const testing::TempFolder folder;
    ASSERT_TRUE(write_saves_file(folder.data_folder(), SlotStages{}));
    // Only the final byte lacks room, so a writer that did not check its last output step would
    // report success here. The limit stays in force until the end of the test.
    const testing::FullDisk disk(saves_file_text(sample_stages()).size() - 1);
    EXPECT_FALSE(write_saves_file(folder.data_folder(), sample_stages()));
    EXPECT_EQ(folder.read("saves.ini"), kHeaderLine);
}

// The reader returns no error for a missing file or for a directory under that name. Both look the
// same to the caller as a file without entries.
TEST(SavesFile, MissingOrUnreadableFileGivesNoSlots) {
    const testing::TempFolder folder;
    expect_same(read_saves_file(folder.data_folder()), SlotStages{});
    std::filesystem::create_directory(folder.path() / "saves.ini");
    expect_same(read_saves_file(folder.data_folder()), SlotStages{});
}

// When stored is false, the test reads only the line; character, slot and levels are then fillers.
struct LineCase {
    const char* line;
    bool stored;
    Character character;
    std::int32_t slot;
    SlotLevels levels;
};

// GoogleTest finds this overload by argument type and shows the line in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const LineCase& line_case, std::ostream* out) {
    *out << line_case.line;
}

class SavesFileLines : public ::testing::TestWithParam<LineCase> {};

// For a rejected line, expected stays empty, so an entry stored under a wrong character or slot
// fails as well.
TEST_P(SavesFileLines, AreStoredOnlyWhenTheyParse) {
    const testing::TempFolder folder;
    folder.write("saves.ini", std::string(GetParam().line) + "\r\n");
    SlotStages expected;
    if (GetParam().stored)
        expected[GetParam().character][GetParam().slot] = GetParam().levels;
    expect_same(read_saves_file(folder.data_folder()), expected);
}

LineCase stored(const char* line, Character character, std::int32_t slot, SlotLevels levels) {
    return {line, true, character, slot, levels};
}
LineCase left_out(const char* line) {
    return {line, false, Character::jason, 0, {}};
}

// A slot may have leading blanks, a plus sign or leading zeros, but the point must follow its
// digits directly. The character word ends at a blank, so "12.jason more" counts and "12.jasonx"
// does not. Negative slots and numbers too big for 32 bits drop the line instead of being clamped.
INSTANTIATE_TEST_SUITE_P(
    Keys, SavesFileLines,
    ::testing::Values(stored("12.jason=2,3", Character::jason, 12, {2, 3}),
                      stored("7.lucia=-1,-3", Character::lucia, 7, {-1, -3}),
                      stored("0.lucia=0,0", Character::lucia, 0, {0, 0}),
                      stored("123456.jason=1,2", Character::jason, 123456, {1, 2}),
                      stored(" 12.jason=1,2", Character::jason, 12, {1, 2}),
                      stored("+4.lucia=1,2", Character::lucia, 4, {1, 2}),
                      stored("0012.lucia=1,2", Character::lucia, 12, {1, 2}),
                      stored("12. jason=1,2", Character::jason, 12, {1, 2}),
                      stored("12.jason more=1,2", Character::jason, 12, {1, 2}),
                      left_out("-1.jason=1,1"), left_out("12.bob=1,1"), left_out("12.Jason=1,1"),
                      left_out("12.jasonx=1,1"), left_out("12.=1,1"), left_out("12jason=1,1"),
                      left_out("12 .jason=1,1"), left_out(".jason=1,1"), left_out("x.jason=1,1"),
                      left_out("99999999999.jason=1,1"), left_out("--3.jason=1,1")));

// Both numbers must fit in 32 bits or the whole line is dropped: 2147483647 is kept, 2147483648 is
// not. A blank may precede a number but not the comma, and text after the second number is
// ignored. The lowest value is written as a difference because the literal 2147483648 does not fit
// a 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    Values, SavesFileLines,
    ::testing::Values(stored("5.jason=2,3 and more", Character::jason, 5, {2, 3}),
                      stored("5.jason=2, 3", Character::jason, 5, {2, 3}),
                      stored("5.jason= -2,+3", Character::jason, 5, {-2, 3}),
                      stored("5.jason=2147483647,-2147483648", Character::jason, 5,
                             {2147483647, -2147483647 - 1}),
                      left_out("5.jason=2"), left_out("5.jason=2,"), left_out("5.jason=,3"),
                      left_out("5.jason=2;3"), left_out("5.jason=2 ,3"), left_out("5.jason="),
                      left_out("5.jason=High,3"), left_out("5.jason=2147483648,0"),
                      left_out("5.jason=1,-2147483649"), left_out("5.jason=2,-")));

TEST(SavesFile, DamagedFileIsReadAsFarAsItParses) {
    const testing::TempFolder folder;
    // A bad line costs only itself, so slot 5 is still read after the garbage. The binary line
    // needs its explicit length, since it begins with a NUL byte and would otherwise become an
    // empty string. The last line breaks off after the comma and gives nothing.
    folder.write("saves.ini", std::string(kHeaderLine) + "3.jason=2,1\r\n" + "garbage\r\n" +
                                  std::string("\0\xFF\x01=\x80", 5) + "\n" + "4.lucia=3\r\n" +
                                  "5.lucia=1,2\n" + "6.jason=1,");
    SlotStages expected;
    expected[Character::jason][3] = {2, 1};
    expected[Character::lucia][5] = {1, 2};
    expect_same(read_saves_file(folder.data_folder()), expected);
}

} // namespace
} // namespace ampleform
