/*
 * Byte strings are written to a file, read through read_settings_file and compared as whole maps,
 * so a lost, extra or altered entry fails. The table holds the rules for single lines; the
 * separate tests cover line ends, key order, long lines and files that cannot be opened. The
 * opened flag matters because a missing file and an empty one both give an empty map.
 */
#include "persist/settings_reader.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ampleform {
namespace {

using namespace std::string_literals;

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. Holding bytes as std::string lets NUL bytes through.
struct SyntaxCase {
    const char* name;
    std::string bytes;
    SettingsMap expected;
};

class SettingsSyntax : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(SettingsSyntax, FileGivesItsMap) {
    const testing::TempFolder folder;
    // Starting from false means the reader itself has to set the flag, even for the empty file.
    bool opened = false;
    EXPECT_EQ(read_settings_file(folder.write("settings.ini", GetParam().bytes), &opened),
              GetParam().expected);
    EXPECT_TRUE(opened);
}

// The first equal sign splits a line and nothing is trimmed, so " a = b " gives the key " a " and
// the value " b ". A hash or semicolon marks a comment only as the very first byte. One carriage
// return before the line feed is dropped, so "a=1\r\r\n" keeps one in its value. The NUL cases
// need the s suffix, as a plain literal would end at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Lines, SettingsSyntax,
    ::testing::Values(
        SyntaxCase{"FurtherEqualSignsBelongToTheValue", "a=b=c\n", {{"a", "b=c"}}},
        SyntaxCase{"SpacesAroundTheEqualSignAreKept",
                   " a = b \n\tc\t=\t1\n",
                   {{" a ", " b "}, {"\tc\t", "\t1"}}},
        SyntaxCase{"LaterLineForAKeyWins", "k=1\nother=x\nk=2\n", {{"k", "2"}, {"other", "x"}}},
        SyntaxCase{"HashAndSemicolonLinesAreComments", "#a=1\n;b=2\nc=3\n", {{"c", "3"}}},
        SyntaxCase{"HashAfterSpacesStartsAKey", "  # a=1\n", {{"  # a", "1"}}},
        SyntaxCase{"HashInsideALineIsText", "a=1 # one\n", {{"a", "1 # one"}}},
        SyntaxCase{"EmptyKeyAndEmptyValueAreKept", "=v\nk=\n", {{"", "v"}, {"k", ""}}},
        SyntaxCase{"LinesWithoutEqualSignAreSkipped", "plain words\nk=v\n\n", {{"k", "v"}}},
        SyntaxCase{"KeysAreCaseSensitive", "Key=1\nkey=2\n", {{"Key", "1"}, {"key", "2"}}},
        SyntaxCase{
            "OnlyOneCarriageReturnIsRemoved", "a=1\r\r\nb=2\r\n", {{"a", "1\r"}, {"b", "2"}}},
        SyntaxCase{"CarriageReturnInsideALineIsText", "a\r=1\rx\n", {{"a\r", "1\rx"}}},
        SyntaxCase{"LoneCarriageReturnLineIsEmpty", "\r\n\r\na=1\r\n", {{"a", "1"}}},
        SyntaxCase{"LastLineNeedsNoLineFeed", "a=1\nb=2", {{"a", "1"}, {"b", "2"}}},
        SyntaxCase{"NulBytesStayInKeysAndValues", "a\0b=c\0d\n"s, {{"a\0b"s, "c\0d"s}}},
        SyntaxCase{"NulByteFirstIsNoComment", "\0#=1\n"s, {{"\0#"s, "1"}}},
        SyntaxCase{"EmptyFileGivesNothing", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsReader, CarriageReturnLineEndsGiveTheSameMapAsLineFeeds) {
    const testing::TempFolder folder;
    const SettingsMap with_line_feeds =
        read_settings_file(folder.write("lf.ini", "# c\na=1\n\nb= 2 \n;x\n"));
    const SettingsMap with_crlf =
        read_settings_file(folder.write("crlf.ini", "# c\r\na=1\r\n\r\nb= 2 \r\n;x\r\n"));
    EXPECT_EQ(with_line_feeds, (SettingsMap{{"a", "1"}, {"b", " 2 "}}));
    EXPECT_EQ(with_crlf, with_line_feeds);
}

// The byte 0xE9 must sort last. Compared as a signed char it would be negative and come before
// "B".
TEST(SettingsReader, KeysAreOrderedByUnsignedBytes) {
    const testing::TempFolder folder;
    const SettingsMap settings =
        read_settings_file(folder.write("order.ini", "\xE9=high byte\nb=x\nB=x\na=x\n"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : settings) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "b", "\xE9"}));
}

TEST(SettingsReader, LongLineIsReadWhole) {
    const testing::TempFolder folder;
    // The long value stands between two short lines, so a reader that cut or split it at a
    // buffer's end would also damage the map around it.
    const std::string long_value(100'000, 'v');
    const SettingsMap settings =
        read_settings_file(folder.write("long.ini", "a=1\nlong=" + long_value + "\nz=2"));
    EXPECT_EQ(settings, (SettingsMap{{"a", "1"}, {"long", long_value}, {"z", "2"}}));
}

TEST(SettingsReader, MissingFileIsNotOpened) {
    const testing::TempFolder folder;
    // The flag starts as true here, so the test passes only if the reader clears it on failure.
    bool opened = true;
    EXPECT_TRUE(read_settings_file(folder.file("absent.ini"), &opened).empty());
    EXPECT_FALSE(opened);
}

// On some platforms a directory can be opened like a file and fails only when read, so this case
// is tested apart from the missing file.
TEST(SettingsReader, DirectoryInPlaceOfTheFileIsNotOpened) {
    const testing::TempFolder folder;
    std::filesystem::create_directory(folder.path() / "settings.ini");
    bool opened = true;
    EXPECT_TRUE(read_settings_file(folder.file("settings.ini"), &opened).empty());
    EXPECT_FALSE(opened);
}

// Leaving the flag out is tried on success and on failure, since both paths would otherwise write
// through it.
TEST(SettingsReader, OpenedFlagIsOptional) {
    const testing::TempFolder folder;
    EXPECT_EQ(read_settings_file(folder.write("s.ini", "k=v\n")), (SettingsMap{{"k", "v"}}));
    EXPECT_TRUE(read_settings_file(folder.file("absent.ini")).empty());
}

} // namespace
} // namespace ampleform
