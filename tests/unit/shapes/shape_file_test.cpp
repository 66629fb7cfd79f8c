/*
 * Writes a character's shape as the text of a settings file and reads such files back. The writer
 * puts the held keys, each with the character's prefix, between fixed comment lines; the reader
 * picks out the lines for one character, holds their values within limits and reports ok only if
 * at least one value is left. The tests compare the written text byte for byte, then take every
 * slider and range key through a write and a read. The rest covers single lines, files that do not
 * load, the name= line and the older hips_gap keys.
 */
#include "shapes/base_body.h"
#include "shapes/shape_file.h"
#include "stages/stage_names.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace ampleform {
namespace {

// The comment blocks in file order, picked by index in the tests: 0 stands before the body keys, 1
// before the face keys and shoulder_w, 2 before arms_out, 3 before the two arm gaps, and 4 before
// the physics and stats keys. Some entries are several literals joined without a comma; a comma
// added between them would shift every later index.
constexpr const char* kComments[] = {
    "# Body, percent, on top of the character's own.\r\n",
    "# Face fat, percent: cheeks, jaw (jowls), chin (double chin). 0 is none, up to 200.\r\n",
    "# How much further than usual the arms hang away from the body, in degrees (0 to 30). It is a "
    "minimum: arms the game holds further out stay there. 0: as in the game.\r\n",
    "# Keeps the arms out of hips, butt and thighs: an arm that comes closer to the skin than this "
    "is pushed out softly. In centimetres,\r\n"
    "# -10 to 15. 0: they touch. Higher: more room between them. Below 0: the arm may sink in "
    "first. -11, or no row: nothing is pushed.\r\n"
    "# arm_gap: Muscle at Medium or higher. arm_gap_no_muscle: Muscle at Low.\r\n",
    "# How the belly swings (percent), and the weight in the pause menu (pounds).\r\n"};

// The part of the file that differs between characters even when no key is held. The name is
// capitalised here, while the key prefix is in lower case.
std::string header(const char* name) {
    return std::string("# Ampleform: the body of ") + name +
           " at Max. Written by Body Shapes in the addon's menu.\r\n"
           "# After a change by hand: Tools > Reload Settings Files.\r\n";
}

// A block is written even if none of its keys is held, so blocks 1 to 4 follow each other here
// with nothing in between.
TEST(WriteBodyFile, WritesTheHeldKeysBetweenTheCommentLines) {
    const std::string expected = header("Jason") + kComments[0] + "jason.body.belly_fat=80\r\n" +
                                 kComments[1] + kComments[2] + kComments[3] + kComments[4] +
                                 "jason.stats.weight=320\r\n";
    EXPECT_EQ(write_body_file(Character::jason, {{"body.belly_fat", 80}, {"stats.weight", 320}}),
              expected);
}

TEST(WriteBodyFile, EmptyShapeIsTheCommentsAlone) {
    std::string expected = header("Lucia");
    for (const char* comment : kComments)
        expected += comment;
    EXPECT_EQ(write_body_file(Character::lucia, {}), expected);
}

// The order in which the keys are given has no bearing on the file, which follows the writer's own
// order. The unknown not.a.key is dropped silently, and numbers carry no trailing zeros: 35,
// -12.5, 280.75.
TEST(WriteBodyFile, PutsEveryKeyInItsPlaceWithShortNumbers) {
    const BodyShape shape{{"physics.belly_rest", 55},
                          {"body.neck_muscle", -12.5f},
                          {"fit.arm_gap_no_muscle", -11},
                          {"face.chin", 75},
                          {"fit.shoulder_w", 0.25f},
                          {"body.chest_fat", 35},
                          {"fit.arms_out", 8.5f},
                          {"fit.arm_gap", 3},
                          {"face.cheeks", 70},
                          {"stats.weight", 280.75f},
                          {"physics.belly", 80},
                          {"body.hip_width", 30},
                          {"not.a.key", 4}};
    const std::string expected =
        header("Lucia") + kComments[0] +
        "lucia.body.chest_fat=35\r\nlucia.body.hip_width=30\r\nlucia.body.neck_muscle=-12.5\r\n" +
        kComments[1] +
        "lucia.face.cheeks=70\r\nlucia.face.chin=75\r\nlucia.fit.shoulder_w=0.25\r\n" +
        kComments[2] + "lucia.fit.arms_out=8.5\r\n" + kComments[3] +
        "lucia.fit.arm_gap=3\r\nlucia.fit.arm_gap_no_muscle=-11\r\n" + kComments[4] +
        "lucia.physics.belly=80\r\nlucia.physics.belly_rest=55\r\nlucia.stats.weight=280.75\r\n";
    EXPECT_EQ(write_body_file(Character::lucia, shape), expected);
}

TEST(ShapeFile, EveryKeyReadsBackAsWritten) {
    const testing::TempFolder folder;
    for (Character character : kCharacters) {
        BodyShape shape;
        float value = 1.5f;
        // Each slider gets a value of its own, 2.5, then 3.5 and so on, so two swapped keys would
        // show. Halves are exact both in a float and in short decimal text, which allows the exact
        // comparison below.
        for (const SliderRow& row : slider_rows())
            shape[row.key] = value += 1.0f;
        // A quarter of the upper limit keeps clear of clamping, which would change the value on
        // reading: the 15 of arm_gap gives 3.75.
        for (const RangeRow& row : range_rows())
            shape[row.key] = row.file_max / 4;
        const std::string path = folder.write("body.ini", write_body_file(character, shape));
        const LoadedBody loaded = load_body_file(path, character);
        EXPECT_TRUE(loaded.ok);
        EXPECT_EQ(loaded.shape, shape) << character_name(character);
    }
}

struct ReadCase {
    const char* line;
    Character character;
    const char* key;
    std::optional<float> expected; // none: the key is not held
};

// GoogleTest calls this to show a parameter; without it a failure would print the bytes of the
// struct. It is found through the type's namespace, so it has to stay in the same one as ReadCase.
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.line;
}

class ShapeFileRead : public ::testing::TestWithParam<ReadCase> {};

// The file holds a single line, so whatever is found came from it. A rejected value must leave the
// key absent, which is not the same as holding 0.
TEST_P(ShapeFileRead, KeepsValuesWithinTheirLimits) {
    const testing::TempFolder folder;
    const ReadCase& c = GetParam();
    const std::string path = folder.write("body.ini", std::string(c.line) + "\r\n");
    const LoadedBody loaded = load_body_file(path, c.character);
    const auto held = loaded.shape.find(c.key);
    if (c.expected) {
        // Has to be fatal, since the next line reads through held.
        ASSERT_NE(held, loaded.shape.end());
        EXPECT_EQ(held->second, *c.expected);
    } else {
        EXPECT_EQ(held, loaded.shape.end());
    }
}

// Values out of range are moved to the nearest limit, which can differ by character: chest_muscle
// stops at -58 for Jason and -50 for Lucia. For the arm gaps exactly -11 passes as a special
// value, while -11.5 and -10.5 both become -10; for physics.belly the same -11 is just too low and
// gives 0. Text that is no number reads as 0, but nan, inf and 1e50, too large for a float, are
// dropped. Keys must match exactly, including case and no space before the equals sign, though a
// space after it does no harm.
INSTANTIATE_TEST_SUITE_P(
    Limits, ShapeFileRead,
    ::testing::Values(
        ReadCase{"jason.body.chest_muscle=-90", Character::jason, "body.chest_muscle", -58},
        ReadCase{"lucia.body.chest_muscle=-90", Character::lucia, "body.chest_muscle", -50},
        ReadCase{"jason.body.back_muscle=-150", Character::jason, "body.back_muscle", -100},
        ReadCase{"jason.body.belly_fat=250", Character::jason, "body.belly_fat", 200},
        ReadCase{"jason.body.belly_fat=-250", Character::jason, "body.belly_fat", -100},
        ReadCase{"jason.body.belly_fat=12.5", Character::jason, "body.belly_fat", 12.5f},
        ReadCase{"jason.body.hip_width=30", Character::jason, "body.hip_width", 30},
        ReadCase{"jason.body.hip_width=-80", Character::jason, "body.hip_width", -50},
        ReadCase{"jason.fit.arm_gap=-11", Character::jason, "fit.arm_gap", -11},
        ReadCase{"jason.fit.arm_gap_no_muscle=-11", Character::jason, "fit.arm_gap_no_muscle", -11},
        ReadCase{"jason.fit.arm_gap=-30", Character::jason, "fit.arm_gap", -10},
        ReadCase{"jason.fit.arm_gap=-11.5", Character::jason, "fit.arm_gap", -10},
        ReadCase{"jason.fit.arm_gap=-10.5", Character::jason, "fit.arm_gap", -10},
        ReadCase{"jason.fit.arm_gap=99", Character::jason, "fit.arm_gap", 15},
        ReadCase{"jason.face.cheeks=-250", Character::jason, "face.cheeks", -200},
        ReadCase{"jason.face.jaw=-20", Character::jason, "face.jaw", -20},
        ReadCase{"lucia.fit.shoulder_w=-1", Character::lucia, "fit.shoulder_w", 0},
        ReadCase{"lucia.fit.arms_out=45", Character::lucia, "fit.arms_out", 30},
        ReadCase{"lucia.physics.belly_soft=150", Character::lucia, "physics.belly_soft", 100},
        ReadCase{"lucia.physics.belly=-11", Character::lucia, "physics.belly", 0},
        ReadCase{"lucia.stats.weight=5000", Character::lucia, "stats.weight", 2000},
        ReadCase{"lucia.body.belly_round=round", Character::lucia, "body.belly_round", 0},
        ReadCase{"lucia.body.belly_fat= 40", Character::lucia, "body.belly_fat", 40},
        ReadCase{"lucia.body.belly_fat=nan", Character::lucia, "body.belly_fat", std::nullopt},
        ReadCase{"lucia.body.belly_fat=inf", Character::lucia, "body.belly_fat", std::nullopt},
        ReadCase{"lucia.face.chin=1e50", Character::lucia, "face.chin", std::nullopt},
        ReadCase{"lucia.fit.arm_gap=-inf", Character::lucia, "fit.arm_gap", std::nullopt},
        ReadCase{"Lucia.body.belly_fat=40", Character::lucia, "body.belly_fat", std::nullopt},
        ReadCase{"lucia.body.belly_fat =40", Character::lucia, "body.belly_fat", std::nullopt},
        ReadCase{"jason.body.belly_fat=40", Character::lucia, "body.belly_fat", std::nullopt},
        ReadCase{"lucia.belly_fat=40", Character::lucia, "belly_fat", std::nullopt},
        ReadCase{"lucia.body.ears=40", Character::lucia, "body.ears", std::nullopt}));

// A repeated key is no error: the later 20 replaces the 10.
TEST(ShapeFile, LastLineForAKeyWins) {
    const testing::TempFolder folder;
    const std::string path =
        folder.write("body.ini", "jason.body.belly_fat=10\njason.body.belly_fat=20\n");
    EXPECT_EQ(load_body_file(path, Character::jason).shape, (BodyShape{{"body.belly_fat", 20}}));
}

// A name= line alone does not make a file load. The same file gives ok for one character and not
// for the other, so ok speaks about the pair of file and character.
TEST(ShapeFile, FileWithoutTheCharactersLinesDoesNotLoad) {
    const testing::TempFolder folder;
    const std::string path =
        folder.write("lucia_only.ini", "name=Hers\r\nlucia.body.belly_fat=60\r\n");
    const LoadedBody for_jason = load_body_file(path, Character::jason);
    EXPECT_FALSE(for_jason.ok);
    EXPECT_TRUE(for_jason.shape.empty());
    EXPECT_TRUE(load_body_file(path, Character::lucia).ok);
}

TEST(ShapeFile, MissingOrUnreadableFileDoesNotLoad) {
    const testing::TempFolder folder;
    std::filesystem::create_directory(folder.path() / "folder.ini");
    // Three ways to have nothing to read: no file, a folder in its place, and a file whose only
    // key sits behind a comment sign.
    for (const std::string& path : {folder.file("absent.ini"), folder.file("folder.ini"),
                                    folder.write("comments.ini", "# jason.body.belly_fat=1\n")}) {
        // Starts filled to show that a failed load clears the name, so a caller that reuses one
        // string does not keep the name of the file before.
        std::string name = "stale";
        const LoadedBody loaded = load_body_file(path, Character::jason, &name);
        EXPECT_FALSE(loaded.ok) << path;
        EXPECT_TRUE(loaded.shape.empty()) << path;
        EXPECT_EQ(name, "") << path;
    }
}

// The line belongs to the character and its key is known, but the value is dropped, so nothing is
// held and the file counts as not loaded.
TEST(ShapeFile, OnlyNaNValuesDoNotLoad) {
    const testing::TempFolder folder;
    const std::string path = folder.write("nan.ini", "jason.body.belly_fat=nan\n");
    EXPECT_FALSE(load_body_file(path, Character::jason).ok);
}

// Only the plain name= line gives the name; jason.name is neither a name nor a body key and leaves
// no trace in the shape. The pointer may be left out, as in the last check.
TEST(ShapeFile, NameLineIsHandedOutWhenAsked) {
    const testing::TempFolder folder;
    const std::string path = folder.write(
        "round.ini", "name=Round One\r\njason.name=Not This\r\njason.body.belly_fat=9\r\n");
    std::string name;
    EXPECT_TRUE(load_body_file(path, Character::jason, &name).ok);
    EXPECT_EQ(name, "Round One");
    EXPECT_EQ(load_body_file(path, Character::jason).shape, (BodyShape{{"body.belly_fat", 9}}));
}

struct OldGapCase {
    const char* lines;
    BodyShape expected;
};

// Exactly -41 or -16 under an old key becomes -11, for nothing pushed; the other numbers tried
// here, 3, 7 and -41.5, become 0. The old values are used only when neither new key is present:
// hips_gap beside arm_gap_no_muscle=5 adds nothing, although it would have filled the other key.
// Old lines for Lucia do not reach Jason's shape.
TEST(ShapeFile, OlderHipsGapKeysBecomeArmGaps) {
    const OldGapCase cases[] = {
        {"jason.fit.hips_gap=-41", {{"fit.arm_gap", -11}}},
        {"jason.fit.hips_gap=-16", {{"fit.arm_gap", -11}}},
        {"jason.fit.hips_gap=3", {{"fit.arm_gap", 0}}},
        {"jason.fit.hips_gap=-41.5", {{"fit.arm_gap", 0}}},
        {"jason.fit.hips_gap_no_muscle=-16", {{"fit.arm_gap_no_muscle", -11}}},
        {"jason.fit.hips_gap=7\njason.fit.hips_gap_no_muscle=-41",
         {{"fit.arm_gap", 0}, {"fit.arm_gap_no_muscle", -11}}},
        {"jason.fit.hips_gap=-41\njason.fit.arm_gap=5", {{"fit.arm_gap", 5}}},
        {"jason.fit.hips_gap=-41\njason.fit.arm_gap_no_muscle=5", {{"fit.arm_gap_no_muscle", 5}}},
        {"lucia.fit.hips_gap=-41", {}},
    };
    const testing::TempFolder folder;
    for (const OldGapCase& c : cases) {
        const std::string path = folder.write("old.ini", c.lines);
        EXPECT_EQ(load_body_file(path, Character::jason).shape, c.expected) << c.lines;
    }
}

} // namespace
} // namespace ampleform
