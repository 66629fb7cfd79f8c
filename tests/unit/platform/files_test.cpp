/*
 * Checks the file calls of the platform layer against a real temporary folder: making a folder,
 * moving one file over another, and listing by mask. The fixture turns short names into full paths
 * for those calls, while TempFolder writes and reads the same files on its own, so results are
 * checked from outside the layer. The last test chains all three calls under names beyond ASCII.
 */
#include "platform/files.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ampleform::platform {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FoundFile. Without it a failed comparison would not print names in readable form.
void PrintTo(const FoundFile& found, std::ostream* out) {
    *out << found.name << (found.folder ? " (folder)" : "");
}

} // namespace ampleform::platform

namespace ampleform {
namespace {

using platform::FoundFile;

// Names as the host and fopen take them, in the system's ANSI code page:
// "\x80" is the euro sign and "\xF6" o with two dots in Windows-1252.
constexpr const char* kEuroFolder = "Spiele \x80";
// A hex escape runs on for as long as hex digits follow. Here the "n" ends it, but a letter from a
// to f in that place would be taken into the escape.
constexpr const char* kUmlautFile = "lucia_sch\xF6ne.ini";

// GoogleTest builds a new fixture for every test, so no files carry over from one test to the
// next.
class Files : public ::testing::Test {
  protected:
    std::string path(const std::string& name) const { return folder.file(name); }
    // A folder of the temporary one, ending in the separator its path uses.
    std::string folder_path(const std::string& name) const {
        // The mask or file name is appended directly to the result, so the separator must already
        // be there.
        return path(name) + folder.data_folder().back();
    }
    // Takes the list by value to sort a copy. Tests with several matches use it so that they do
    // not depend on the order of the listing.
    std::vector<FoundFile> sorted(std::vector<FoundFile> found) const {
        std::ranges::sort(found, {}, &FoundFile::name);
        return found;
    }

    testing::TempFolder folder;
};

TEST_F(Files, AFolderIsMadeOnce) {
    EXPECT_TRUE(platform::make_folder(path("presets")));
    EXPECT_FALSE(platform::make_folder(path("presets"))) << "it exists";
    folder.write("in_the_way", "a file");
    EXPECT_FALSE(platform::make_folder(path("in_the_way")));
    EXPECT_FALSE(platform::make_folder(path("missing/presets"))) << "no folder to make it in";
}

TEST_F(Files, AMoveReplacesTheTargetFile) {
    folder.write("body.ini.new", "new");
    folder.write("body.ini", "old and longer");
    EXPECT_TRUE(platform::replace_file(path("body.ini.new"), path("body.ini")));
    EXPECT_EQ(folder.read("body.ini"), "new");
    // The source is gone after the move, and reading a missing file through TempFolder gives an
    // empty string.
    EXPECT_EQ(folder.read("body.ini.new"), "") << "moved, not copied";

    // The same call must also work where there is no target yet.
    folder.write("first.ini.new", "first");
    EXPECT_TRUE(platform::replace_file(path("first.ini.new"), path("first.ini")));
    EXPECT_EQ(folder.read("first.ini"), "first");
}

TEST_F(Files, AFailedMoveLeavesBothWhereTheyWere) {
    EXPECT_FALSE(platform::replace_file(path("missing.new"), path("missing")));
    folder.write("body.ini.new", "new");
    // The target name is taken by a folder, so the move must fail and keep the source's text.
    ASSERT_TRUE(platform::make_folder(path("body.ini")));
    EXPECT_FALSE(platform::replace_file(path("body.ini.new"), path("body.ini")))
        << "a folder is no file to replace";
    EXPECT_EQ(folder.read("body.ini.new"), "new");
}

TEST_F(Files, TheMaskTakesAnyRunForTheStarAndLettersInEitherCase) {
    // Three of these must not match: "notes.txt" has another ending, "ini" lacks the dot, and
    // "a.ini.old" goes on after it. ".ini" matches because the star may stand for nothing.
    for (const char* name : {"apple.ini", "ROUND.INI", "notes.txt", "ini", "a.ini.old", ".ini"})
        folder.write(name, "x");
    ASSERT_TRUE(platform::make_folder(path("folder.ini")));
    // Sorting goes by byte value, so "." comes before capitals and capitals before small letters.
    EXPECT_EQ(
        sorted(platform::find_files(folder_path("") + "*.ini")),
        (std::vector<FoundFile>{
            {".ini", false}, {"ROUND.INI", false}, {"apple.ini", false}, {"folder.ini", true}}));
    // A mask without a star finds the one file, and the name comes back as the disk spells it, not
    // as the mask does.
    EXPECT_EQ(platform::find_files(folder_path("") + "apple.INI"),
              (std::vector<FoundFile>{{"apple.ini", false}}));
}

TEST_F(Files, AFolderThatIsNotThereListsNothing) {
    EXPECT_TRUE(platform::find_files(folder_path("missing") + "*.ini").empty());
    EXPECT_TRUE(platform::find_files(folder_path("") + "*.none").empty());
}

// The names a listing hands back are the bytes fopen takes for the same file,
// in a folder whose own name is beyond ASCII too.
TEST_F(Files, NamesBeyondAsciiMeanTheSameFileToEveryCall) {
    ASSERT_TRUE(platform::make_folder(path(kEuroFolder)));
    const std::string inside = folder_path(kEuroFolder);
    // Written through TempFolder under the ".new" name, so the move below has to find a file that
    // the platform layer did not make.
    folder.write(std::string(kEuroFolder) + "/" + kUmlautFile + ".new", "lucia.body.belly_fat=90");
    ASSERT_TRUE(platform::replace_file(inside + kUmlautFile + ".new", inside + kUmlautFile));
    const std::vector<FoundFile> found = platform::find_files(inside + "*.ini");
    EXPECT_EQ(found, (std::vector<FoundFile>{{kUmlautFile, false}}));
    // Stops the test before found[0] is read from an empty list.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(folder.read(std::string(kEuroFolder) + "/" + found[0].name),
              "lucia.body.belly_fat=90");
}

} // namespace
} // namespace ampleform
