/*
 * Turns the .ini files in the data folder's defaults subfolder into the list of ready-made bodies
 * for one character. A file is listed if it loads for that character; its shape comes from the
 * character's own lines, and its name from the name= line or, failing that, from the file name.
 * The tests write small files into a temporary folder and mostly compare sorted names. They also
 * hold the two limits of sixty, for the bodies in a list and for the characters in a name.
 */
#include "platform/files.h"
#include "shapes/ready_made_bodies.h"
#include "stages/stage_names.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace ampleform {
namespace {

struct NameCase {
    Character character;
    const char* file;
    const char* name;
};

TEST(ReadyMadeName, ComesFromTheFileName) {
    // The .ini ending goes, in capitals or not, then one leading character name with its
    // underscore. Underscores become spaces and each word gets a capital. So jason_jason_x.ini
    // keeps its second jason, and lucia_apple.ini keeps Lucia when it is listed for Jason. A dot
    // does not start a new word, and jason_.ini leaves an empty name.
    const NameCase cases[] = {
        {Character::lucia, "lucia_apple.ini", "Apple"},
        {Character::jason, "jason_fat_max.ini", "Fat Max"},
        {Character::jason, "my_big_body.ini", "My Big Body"},
        {Character::lucia, "my_big_body.ini", "My Big Body"},
        {Character::jason, "lucia_apple.ini", "Lucia Apple"},
        {Character::jason, "jason.ini", "Jason"},
        {Character::jason, "jason_.ini", ""},
        {Character::jason, "jason_jason_x.ini", "Jason X"},
        {Character::lucia, "big.round.ini", "Big.round"},
        {Character::lucia, "soft  and_round.INI", "Soft  And Round"},
        {Character::lucia, "already Upper.ini", "Already Upper"},
        {Character::lucia, "_lead.ini", " Lead"},
        {Character::lucia, "2nd_try.ini", "2nd Try"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(ready_made_name(c.character, c.file), c.name) << c.file;
}

std::vector<std::string> names_of(const std::vector<ReadyMadeBody>& bodies) {
    std::vector<std::string> names;
    for (const ReadyMadeBody& body : bodies)
        names.push_back(body.name);
    std::sort(names.begin(), names.end()); // the folder's own order is the system's
    return names;
}

class ReadyMadeBodies : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so each one starts with its own empty
    // defaults folder.
    ReadyMadeBodies() { std::filesystem::create_directory(folder.path() / "defaults"); }
    void write(const std::string& name, const std::string& lines) const {
        folder.write("defaults/" + name, lines);
    }
    std::vector<ReadyMadeBody> list(Character character) const {
        return list_ready_made_bodies(character, folder.data_folder());
    }

    testing::TempFolder folder;
};

// One file can serve both characters. Left out are notes.txt for its ending, broken.ini for having
// no body lines, and folder.ini for being a folder. An empty name= line counts as none, so
// empty_name.ini is listed as Empty Name.
TEST_F(ReadyMadeBodies, AreTheFilesWithLinesForTheCharacter) {
    write("my_big_body.ini", "jason.body.belly_fat=120\r\nlucia.body.belly_fat=110\r\n");
    write("round.ini", "name=Round One\r\nlucia.body.hip_fat=50\r\n");
    write("lucia_apple.ini", "lucia.body.belly_fat=90\r\n");
    write("jason_fat_max.ini", "jason.body.belly_fat=150\r\n");
    write("empty_name.ini", "name=\r\njason.stats.weight=300\r\n");
    write("notes.txt", "jason.body.belly_fat=1\r\n");
    write("broken.ini", "nothing useful\r\n");
    std::filesystem::create_directory(folder.path() / "defaults" / "folder.ini");

    EXPECT_EQ(names_of(list(Character::jason)),
              (std::vector<std::string>{"Empty Name", "Fat Max", "My Big Body"}));
    EXPECT_EQ(names_of(list(Character::lucia)),
              (std::vector<std::string>{"Apple", "My Big Body", "Round One"}));
}

TEST_F(ReadyMadeBodies, CarryTheCharactersShape) {
    write("my_big_body.ini", "jason.body.belly_fat=120\r\nlucia.body.belly_fat=250\r\n");
    const std::vector<ReadyMadeBody> bodies = list(Character::lucia);
    // Ends the test before bodies[0] could read from an empty list.
    ASSERT_EQ(bodies.size(), 1u);
    // Lucia's 250 is held to the limit of 200 on loading, and Jason's 120 from the same file stays
    // out.
    EXPECT_EQ(bodies[0].shape, (BodyShape{{"body.belly_fat", 200}}));
}

TEST_F(ReadyMadeBodies, AtMostSixtyAreListed) {
    for (int i = 0; i < 70; ++i)
        write("body_" + std::to_string(100 + i) + ".ini",
              "lucia.body.belly_fat=" + std::to_string(i) + "\n");
    const std::vector<ReadyMadeBody> bodies = list(Character::lucia);
    ASSERT_EQ(bodies.size(), 60u);
    const std::vector<std::string> names = names_of(bodies);
    // Sixty different names rule out repeats among the listed files. Which ten of the seventy are
    // left out is not checked, as that hangs on the folder's order.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 60u) << "each file once";
}

// The limit counts bodies that loaded, not files looked at. Otherwise the 65 files for Jason could
// use up the sixty places before any of Lucia's ten was reached.
TEST_F(ReadyMadeBodies, FilesThatDoNotLoadTakeNoPlace) {
    for (int i = 0; i < 65; ++i)
        write("jason_" + std::to_string(100 + i) + ".ini", "jason.body.belly_fat=1\n");
    for (int i = 0; i < 10; ++i)
        write("lucia_" + std::to_string(100 + i) + ".ini", "lucia.body.belly_fat=1\n");
    EXPECT_EQ(list(Character::lucia).size(), 10u);
    EXPECT_EQ(list(Character::jason).size(), 60u);
}

// The cut applies to both sources of a name: 80 letters from a name= line, and 70 from a file
// name, where the capital F is one of the sixty.
TEST_F(ReadyMadeBodies, LongNamesAreCutToSixty) {
    const std::string long_name(80, 'n');
    write("named.ini", "name=" + long_name + "\njason.body.belly_fat=1\n");
    write(std::string(70, 'f') + ".ini", "jason.body.belly_fat=2\n");
    std::vector<std::string> names = names_of(list(Character::jason));
    EXPECT_EQ(names, (std::vector<std::string>{std::string(1, 'F').append(59, 'f'),
                                               std::string(60, 'n')}));
}

// The fixture is not used here, because its constructor would make the very folder that has to be
// absent. In the second half a plain file holds the name defaults, which must also give an empty
// list and not an error.
TEST(ReadyMadeBodiesFolder, MissingDefaultsFolderGivesNone) {
    const testing::TempFolder folder;
    EXPECT_TRUE(list_ready_made_bodies(Character::jason, folder.data_folder()).empty());
    folder.write("defaults", "a file, not a folder");
    EXPECT_TRUE(list_ready_made_bodies(Character::jason, folder.data_folder()).empty());
}

// Folder and file names in the system's ANSI code page, as the host and fopen
// take them: "\x80" is the euro sign and "\xF6" o with two dots in Windows-1252.
TEST(ReadyMadeBodiesFolder, NamesBeyondAsciiAreListedAndLoaded) {
    const testing::TempFolder folder;
    const std::string games = folder.file("Spiele \x80");
    // Borrows the separator that the temporary data folder ends with, so that the nested folder is
    // passed in the same form.
    const std::string data_folder = games + folder.data_folder().back();
    ASSERT_TRUE(platform::make_folder(games));
    ASSERT_TRUE(platform::make_folder(folder.file("Spiele \x80/defaults")));
    // A hex escape runs on as long as hex digits follow. Here it ends at the n; a letter from a to
    // f in that place would be read as part of it.
    folder.write("Spiele \x80/defaults/lucia_sch\xF6ne.ini", "lucia.body.belly_fat=90\r\n");
    folder.write("Spiele \x80/defaults/lucia_apple.ini", "lucia.body.belly_fat=40\r\n");

    const std::vector<ReadyMadeBody> bodies = list_ready_made_bodies(Character::lucia, data_folder);
    EXPECT_EQ(names_of(bodies), (std::vector<std::string>{"Apple", "Sch\xF6ne"}));
    const auto schoene = std::ranges::find(bodies, "Sch\xF6ne", &ReadyMadeBody::name);
    // Without a match find returns end(), which the next check must not dereference.
    ASSERT_NE(schoene, bodies.end());
    EXPECT_EQ(schoene->shape, (BodyShape{{"body.belly_fat", 90}}));
}

} // namespace
} // namespace ampleform
