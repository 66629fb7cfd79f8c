/*
 * Tests fix the exact text of state.ini and how it is read into a StoredState that the caller
 * already holds. Reading changes only fields whose keys are in the file, so several tests start
 * from sample_state to show what stays. Numbers outside a field's range are clamped to it, and
 * text without a number becomes 0. The write tests cover replacement of an old file and failures,
 * including a full disk that must leave the old bytes in place.
 */
#include "persist/state_file.h"
#include "support/full_disk.h"
#include "support/temp_folder.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace ampleform {
namespace {

constexpr const char* kHeaderLine =
    "# Ampleform state. vanilla: the game's fat level (0 Low .. 3 Max). extra: stages added on "
    "top.\r\n";

// Each value lies inside its field's range, so the round trip returns it unclamped. The hint has
// its top bit set, which would expose a signed or 32-bit conversion on the way.
StoredState sample_state() {
    StoredState state;
    state.find_hint = 0xFEDCBA9876543210;
    state.characters[Character::jason] = {-1, 0, 2};
    state.characters[Character::lucia] = {2, 11, 4};
    return state;
}

// EXPECT is used throughout, so one run reports every differing field, with the character's word
// added by the trace.
void expect_same(const StoredState& actual, const StoredState& expected) {
    EXPECT_EQ(actual.find_hint, expected.find_hint);
    for (Character character : kCharacters) {
        SCOPED_TRACE(character_word(character));
        EXPECT_EQ(actual.characters[character].vanilla, expected.characters[character].vanilla);
        EXPECT_EQ(actual.characters[character].extra, expected.characters[character].extra);
        EXPECT_EQ(actual.characters[character].muscle, expected.characters[character].muscle);
    }
}

// The hint is written in upper-case hexadecimal without a prefix, while the other numbers are
// decimal.
TEST(StateFileText, IsTheEightLinesWithCarriageReturns) {
    EXPECT_EQ(state_file_text(sample_state()), std::string(kHeaderLine) +
                                                   "find.hint=FEDCBA9876543210\r\n"
                                                   "jason.vanilla=-1\r\n"
                                                   "jason.extra=0\r\n"
                                                   "jason.muscle=2\r\n"
                                                   "lucia.vanilla=2\r\n"
                                                   "lucia.extra=11\r\n"
                                                   "lucia.muscle=4\r\n");
}

// A default StoredState has vanilla -1 and zeros elsewhere. A zero hint is still written, as a
// single digit, so the number of lines does not depend on the state.
TEST(StateFileText, FreshStateWritesHintZero) {
    StoredState state;
    state.characters[Character::lucia].extra = -3;
    EXPECT_EQ(state_file_text(state), std::string(kHeaderLine) + "find.hint=0\r\n"
                                                                 "jason.vanilla=-1\r\n"
                                                                 "jason.extra=0\r\n"
                                                                 "jason.muscle=0\r\n"
                                                                 "lucia.vanilla=-1\r\n"
                                                                 "lucia.extra=-3\r\n"
                                                                 "lucia.muscle=0\r\n");
}

TEST(StateFile, WrittenBytesAreTheTextAndReadBack) {
    const testing::TempFolder folder;
    ASSERT_TRUE(write_state_file(folder.data_folder(), sample_state()));
    EXPECT_EQ(folder.read("state.ini"), state_file_text(sample_state()));
    StoredState read_back;
    read_state_file(folder.data_folder(), read_back);
    expect_same(read_back, sample_state());
}

TEST(StateFile, WriteReplacesALongerFile) {
    const testing::TempFolder folder;
    // The old file is longer than the new text and ends in a valid key, so leftover bytes would
    // show in the comparison and could be read as a setting.
    folder.write("state.ini", std::string(5000, 'x') + "\njason.extra=9\n");
    ASSERT_TRUE(write_state_file(folder.data_folder(), StoredState{}));
    EXPECT_EQ(folder.read("state.ini"), state_file_text(StoredState{}));
}

// The pointer to member names the field to check, so a single test body serves vanilla, extra and
// muscle.
struct ClampCase {
    const char* line;
    Character character;
    std::int32_t StoredCharacter::*field;
    std::int32_t expected;
};

void PrintTo(const ClampCase& clamp_case, std::ostream* out) {
    *out << clamp_case.line;
}

class StateFileClamps : public ::testing::TestWithParam<ClampCase> {};

// The file holds just the one line and the state starts from its defaults. Only the field named by
// the case is compared.
TEST_P(StateFileClamps, ValueLandsInItsRange) {
    const testing::TempFolder folder;
    folder.write("state.ini", std::string(GetParam().line) + "\r\n");
    StoredState state;
    read_state_file(folder.data_folder(), state);
    EXPECT_EQ(state.characters[GetParam().character].*GetParam().field, GetParam().expected);
}

// The ranges are -1 to 3 for vanilla, -3 to 13 for extra and 0 to 4 for muscle. Clamping must come
// before narrowing to 32 bits: 4294967297 is 2^32 + 1 and has to give 13, where cutting it first
// would give 1. A present key with unusable text still sets its field, so "High" turns vanilla
// from its default -1 into 0.
INSTANTIATE_TEST_SUITE_P(
    Ranges, StateFileClamps,
    ::testing::Values(
        ClampCase{"jason.extra=20", Character::jason, &StoredCharacter::extra, 13},
        ClampCase{"jason.extra=-9", Character::jason, &StoredCharacter::extra, -3},
        ClampCase{"lucia.vanilla=7", Character::lucia, &StoredCharacter::vanilla, 3},
        ClampCase{"lucia.muscle=-1", Character::lucia, &StoredCharacter::muscle, 0},
        ClampCase{"jason.vanilla=-2", Character::jason, &StoredCharacter::vanilla, -1},
        ClampCase{"jason.muscle=5", Character::jason, &StoredCharacter::muscle, 4},
        ClampCase{"lucia.extra=12", Character::lucia, &StoredCharacter::extra, 12},
        ClampCase{"jason.vanilla= 2", Character::jason, &StoredCharacter::vanilla, 2},
        ClampCase{"jason.vanilla=High", Character::jason, &StoredCharacter::vanilla, 0},
        ClampCase{"lucia.extra=", Character::lucia, &StoredCharacter::extra, 0},
        ClampCase{"lucia.extra=4294967297", Character::lucia, &StoredCharacter::extra, 13},
        ClampCase{"jason.muscle=99999999999999999999", Character::jason, &StoredCharacter::muscle,
                  4},
        ClampCase{"lucia.extra=-99999999999999999999", Character::lucia, &StoredCharacter::extra,
                  -3}));

TEST(StateFile, MissingKeysKeepTheFields) {
    const testing::TempFolder folder;
    // Keys match byte for byte. "Jason.extra" differs in case and "jason.extra " ends in a blank,
    // so neither touches Jason's extra and only Lucia's changes.
    folder.write("state.ini", "lucia.extra=5\nJason.extra=7\njason.extra =7\n");
    StoredState state = sample_state();
    read_state_file(folder.data_folder(), state);
    StoredState expected = sample_state();
    expected.characters[Character::lucia].extra = 5;
    expect_same(state, expected);
}

TEST(StateFile, MissingHintStaysZeroAndIsWrittenAsZero) {
    const testing::TempFolder folder;
    folder.write("state.ini", "jason.vanilla=1\n");
    StoredState state;
    read_state_file(folder.data_folder(), state);
    EXPECT_EQ(state.find_hint, 0u);
    ASSERT_TRUE(write_state_file(folder.data_folder(), state));
    // Searching with the line ends on both sides makes sure the hint is a complete line and not
    // part of a longer value.
    EXPECT_NE(folder.read("state.ini").find("\r\nfind.hint=0\r\n"), std::string::npos);
}

TEST(StateFile, HintIsReadAsHexadecimal) {
    const testing::TempFolder folder;
    // The hints all carry the ull suffix because the list's elements must have one common type for
    // the loop to compile.
    for (const auto& [line, hint] :
         {std::pair{"find.hint=7FF6A0B01000", 0x7FF6A0B01000ull},
          std::pair{"find.hint=0x1f", 0x1Full}, std::pair{"find.hint=nowhere", 0ull}}) {
        folder.write("state.ini", line);
        StoredState state;
        // Starting from 99 shows that "nowhere" really stores 0; a reader that skipped bad text
        // would leave 99.
        state.find_hint = 99;
        read_state_file(folder.data_folder(), state);
        EXPECT_EQ(state.find_hint, hint) << line;
    }
}

// The state starts with values other than the defaults, so a reader that reset it before failing
// would be noticed. The first read finds no file, the second a directory in its place.
TEST(StateFile, UnreadableFileKeepsEverything) {
    const testing::TempFolder folder;
    StoredState state = sample_state();
    read_state_file(folder.data_folder(), state);
    expect_same(state, sample_state());

    std::filesystem::create_directory(folder.path() / "state.ini");
    read_state_file(folder.data_folder(), state);
    expect_same(state, sample_state());
}

// Three obstacles are tried in turn: a folder that does not exist, a plain file where the folder
// should be, and a directory that already has the name state.ini. Each must give false.
TEST(StateFile, WriteFailsWhereNoFileCanBeMade) {
    const testing::TempFolder folder;
    EXPECT_FALSE(write_state_file((folder.path() / "absent" / "").string(), sample_state()));

    folder.write("plain_file", "not a folder");
    EXPECT_FALSE(write_state_file((folder.path() / "plain_file" / "").string(), sample_state()));

    std::filesystem::create_directory(folder.path() / "state.ini");
    EXPECT_FALSE(write_state_file(folder.data_folder(), sample_state()));
}

// A full disk takes the first bytes, or none: the old file stays as it was.
TEST(StateFile, WriteFailsWhenTheDeviceIsFull) {
    const testing::TempFolder folder;
    // The old file holds the default state, whose text differs from the sample's, so even a partly
    // replaced file would fail the comparison.
    ASSERT_TRUE(write_state_file(folder.data_folder(), StoredState{}));
    const std::string text = state_file_text(sample_state());
    // With room 0 the very first byte fails; with one byte less than the text, only the last one
    // does. Both must be reported and must leave the old file alone.
    for (const std::size_t room : {std::size_t{0}, text.size() - 1}) {
        // The disk limit is made inside the loop, so it ends with each pass and the next one
        // starts with its own room.
        const testing::FullDisk disk(room);
        EXPECT_FALSE(write_state_file(folder.data_folder(), sample_state())) << room;
        EXPECT_EQ(folder.read("state.ini"), state_file_text(StoredState{})) << room;
    }
}

} // namespace
} // namespace ampleform
