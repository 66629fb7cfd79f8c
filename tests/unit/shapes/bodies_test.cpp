/*
 * Checks how the two characters' bodies are loaded from shape files and saved back. Loading takes
 * a character's saved body first, then Jason's older file, then the default, and puts the result
 * in the character's shape, the body at Max and the stage weight factors. Saving writes the shape
 * to a ".new" file in the presets folder and moves it over the saved body. The bodies are reached
 * through free functions and not held by the fixture, so tests set a known shape before they save.
 * The host's log shows which source was used and how a save ended.
 */
#include "platform/files.h"
#include "shapes/bodies.h"
#include "shapes/shape_file.h"
#include "shapes/stage_weights.h"
#include "stages/stage_names.h"
#include "support/fresh_bodies.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace ampleform {
namespace {

class Bodies : public ::testing::Test {
  protected:
    // Makes one level only, so the parent has to exist. A folder that is already there is no
    // error.
    void make_folder(const char* name) const {
        std::filesystem::create_directory(folder.path() / name);
    }
    void load() { load_bodies(folder.data_folder(), switches); }
    // Returns a reference to the live shape, so a later load or save is seen through the same
    // call.
    const BodyShape& shape(Character character) const { return character_body(character).shape; }

    testing::FreshBodies fresh;
    testing::RecordingHost host;
    testing::TempFolder folder;
    Switches switches;
};

TEST_F(Bodies, SavedBodyComesFirst) {
    make_folder("presets");
    make_folder("defaults");
    // Jason has all three sources with different amounts, 80, 30 and 10, so the 80 below can come
    // from the saved body alone. Lucia has just her default.
    folder.write("presets/jason_14.ini", "jason.body.belly_fat=80\r\n");
    folder.write("jason_fat_max.ini", "jason.body.belly_fat=30\r\n");
    folder.write("defaults/jason_default.ini", "jason.body.belly_fat=10\r\n");
    folder.write("defaults/lucia_apple.ini", "lucia.body.belly_fat=90\r\n");
    load();
    EXPECT_EQ(shape(Character::jason), (BodyShape{{"body.belly_fat", 80}}));
    EXPECT_EQ(shape(Character::lucia), (BodyShape{{"body.belly_fat", 90}}));
    // "own" marks the saved body and "default" the other sources. An arm gap that the file does
    // not set is logged as -1000, while the other unset amounts are logged as 0.
    EXPECT_EQ(host.log, (std::vector<std::string>{
                            "Jason's body at Max, own: shoulder width 0.00 cm, arms out 0.0 deg, "
                            "arm gap -1000 / -1000, belly physics 0%, weight 0 lb",
                            "Lucia's body at Max, default: shoulder width 0.00 cm, arms out 0.0 "
                            "deg, arm gap -1000 / -1000, belly physics 0%, weight 0 lb"}));
    EXPECT_TRUE(max_body_of(Character::jason)->loaded);
    // The slider's 80 counts as 0.80 and the remaining 0.08 comes on top of it.
    EXPECT_FLOAT_EQ(max_body_of(Character::jason)->values_at_max.at(0xEFC858C0), 0.88f);
}

TEST_F(Bodies, LoadedLineNamesThePoseAndWeightAmounts) {
    make_folder("presets");
    folder.write("presets/lucia_14.ini",
                 "lucia.fit.shoulder_w=2.5\nlucia.fit.arms_out=10\nlucia.fit.arm_gap=4\n"
                 "lucia.fit.arm_gap_no_muscle=2\nlucia.physics.belly=75\nlucia.stats.weight=340\n");
    load();
    // The gap without muscle is logged first, so 2 / 4 is fit.arm_gap_no_muscle before
    // fit.arm_gap. These lines end in a bare "\n", which the reader takes as well as "\r\n".
    EXPECT_EQ(host.log.back(), "Lucia's body at Max, own: shoulder width 2.50 cm, arms out 10.0 "
                               "deg, arm gap 2 / 4, belly physics 75%, weight 340 lb");
}

TEST_F(Bodies, OlderBodyFileIsCappedAtOneAndAHalf) {
    folder.write("jason_fat_max.ini",
                 "jason.body.back_muscle=120\njason.body.belly_fat=190\njason.body.hip_fat=-80\n"
                 "jason.body.hip_width=160\njason.stats.weight=900\n");
    load();
    // The cap is on the final value, not on the slider. Belly fat at 80 gave 0.88 above, so 0.08
    // is added to the slider, and 1.5 - 0.08 = 1.42 turns 190 into 142. Negative amounts and the
    // weight are left alone.
    EXPECT_EQ(shape(Character::jason), (BodyShape{{"body.back_muscle", 75},
                                                  {"body.belly_fat", 142},
                                                  {"body.hip_fat", -80},
                                                  {"body.hip_width", 150},
                                                  {"stats.weight", 900}}));
    // The older file is logged as "default" too. Jason is loaded before Lucia, so his line is the
    // first.
    EXPECT_TRUE(host.log.front().starts_with("Jason's body at Max, default:")) << host.log.front();
}

TEST_F(Bodies, SavedBodyWithoutTheCharactersLinesCountsAsMissing) {
    make_folder("presets");
    make_folder("defaults");
    // The file exists and can be read, but holds lines for the other character only. Its presence
    // must not stop the search before the default.
    folder.write("presets/jason_14.ini", "lucia.body.belly_fat=80\r\n");
    folder.write("defaults/jason_default.ini", "jason.body.belly_fat=10\r\n");
    load();
    EXPECT_EQ(shape(Character::jason), (BodyShape{{"body.belly_fat", 10}}));
}

TEST_F(Bodies, MissingDefaultsLeaveTheBodyEmpty) {
    // An old shape and a waiting save are put in place first, so the checks below show that
    // loading clears them and does not merely leave them empty.
    testing::FreshBodies::set_shape(Character::jason, {{"body.belly_fat", 50}});
    character_body(Character::jason).save_pending.store(true);
    load();
    // Only the last source tried is reported: neither a missing saved body nor Jason's missing
    // older file gets a line.
    EXPECT_EQ(host.log,
              (std::vector<std::string>{"shape file missing: defaults\\jason_default.ini",
                                        "shape file missing: defaults\\lucia_apple.ini"}));
    EXPECT_TRUE(shape(Character::jason).empty());
    EXPECT_FALSE(max_body_of(Character::jason)->loaded);
    EXPECT_FALSE(character_body(Character::jason).save_pending);
}

TEST_F(Bodies, LoadingSetsTheWeightFactors) {
    make_folder("presets");
    folder.write("presets/lucia_14.ini", "lucia.stats.weight=280\n");
    load();
    // At stage 8 half of the weight at Max is added: 280 gives 140.
    EXPECT_FLOAT_EQ(stage_weight_factor(Character::lucia, 8).add, 140);
    // Jason has no file here, so his own weight is kept in full.
    EXPECT_FLOAT_EQ(stage_weight_factor(Character::jason, 8).keep, 1);
    // The counter goes up once for the whole load, not once for each character.
    EXPECT_EQ(switches.change_counter.load(), 1);
}

TEST_F(Bodies, LoadingReplacesTheMaxBodyReadersHold) {
    make_folder("presets");
    folder.write("presets/jason_14.ini", "jason.stats.weight=300\n");
    load();
    // A load must publish a new record and leave the earlier one unchanged, because a reader may
    // still hold it while the load runs. The shared pointer keeps the old record alive for as long
    // as that.
    const std::shared_ptr<const MaxBody> held = max_body_of(Character::jason);
    folder.write("presets/jason_14.ini", "jason.stats.weight=200\n");
    load();
    EXPECT_EQ(held->weight, 300) << "a reader keeps the whole record it took";
    EXPECT_EQ(max_body_of(Character::jason)->weight, 200);
}

TEST_F(Bodies, SaveWritesTheSavedBodyAndLoadsBack) {
    const BodyShape body{{"body.belly_fat", 80}, {"stats.weight", 320}, {"fit.arm_gap", -11}};
    testing::FreshBodies::set_shape(Character::jason, body);
    character_body(Character::jason).save_pending.store(true);
    // There is no presets folder yet, so the save has to make it.
    EXPECT_TRUE(save_body(Character::jason, folder.data_folder()));
    EXPECT_EQ(folder.read("presets/jason_14.ini"), write_body_file(Character::jason, body));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "presets" / "jason_14.ini.new"));
    EXPECT_FALSE(character_body(Character::jason).save_pending);
    EXPECT_EQ(host.log, (std::vector<std::string>{"Jason's body saved"}));

    // Emptied first, so that the equal shape after the load can only have come from the file.
    testing::FreshBodies::set_shape(Character::jason, {});
    load();
    EXPECT_EQ(shape(Character::jason), body);
}

TEST_F(Bodies, SaveReplacesTheSavedBody) {
    make_folder("presets");
    folder.write("presets/lucia_14.ini", "lucia.body.belly_fat=1\r\n");
    // Left over from an earlier save that failed. None of it may end up in the saved body.
    folder.write("presets/lucia_14.ini.new", std::string(3000, 'x'));
    testing::FreshBodies::set_shape(Character::lucia, {{"body.hip_fat", 60}});
    EXPECT_TRUE(save_body(Character::lucia, folder.data_folder()));
    EXPECT_EQ(folder.read("presets/lucia_14.ini"),
              write_body_file(Character::lucia, {{"body.hip_fat", 60}}));
    EXPECT_EQ(host.log, (std::vector<std::string>{"Lucia's body saved"}));
}

TEST_F(Bodies, SaveFailsWhereThePresetsFolderCannotBeMade) {
    folder.write("presets", "a file in the way");
    testing::FreshBodies::set_shape(Character::jason, {{"body.belly_fat", 80}});
    character_body(Character::jason).save_pending.store(true);
    EXPECT_FALSE(save_body(Character::jason, folder.data_folder()));
    EXPECT_EQ(folder.read("presets"), "a file in the way");
    // The flag is cleared after a failed save as well. It says that a save is waiting, not that
    // the file is up to date; the shape in memory keeps the change.
    EXPECT_FALSE(character_body(Character::jason).save_pending);
    EXPECT_EQ(shape(Character::jason), (BodyShape{{"body.belly_fat", 80}}));
    EXPECT_EQ(host.log, (std::vector<std::string>{"Jason's body could not be saved"}));
}

TEST_F(Bodies, FailedSaveLeavesTheSavedBodyAsItWas) {
    make_folder("presets");
    const std::string old_body = "jason.body.belly_fat=5\r\n";
    folder.write("presets/jason_14.ini", old_body);
    testing::FreshBodies::set_shape(Character::jason, {{"body.belly_fat", 80}});

    // A folder where the ".new" file belongs: it cannot be written.
    std::filesystem::create_directory(folder.path() / "presets" / "jason_14.ini.new");
    // The failure comes before the move, so the old saved body has not been touched yet.
    EXPECT_FALSE(save_body(Character::jason, folder.data_folder()));
    EXPECT_EQ(folder.read("presets/jason_14.ini"), old_body);
    EXPECT_EQ(host.log.back(), "Jason's body could not be saved");
}

TEST_F(Bodies, FailedMoveLeavesTheNewFileForTheNextSave) {
    make_folder("presets");
    // A folder where the saved body belongs: the ".new" file cannot replace it.
    std::filesystem::create_directory(folder.path() / "presets" / "lucia_14.ini");
    testing::FreshBodies::set_shape(Character::lucia, {{"body.belly_fat", 80}});
    EXPECT_FALSE(save_body(Character::lucia, folder.data_folder()));
    // The whole new text was written before the move failed, and it stays beside the target. The
    // next save may write over it, as SaveReplacesTheSavedBody shows.
    EXPECT_EQ(folder.read("presets/lucia_14.ini.new"),
              write_body_file(Character::lucia, {{"body.belly_fat", 80}}));
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "presets" / "lucia_14.ini"));
    EXPECT_EQ(host.log.back(), "Lucia's body could not be saved");
}

// The host names the data folder in the system's ANSI code page, the text
// fopen takes: "\x80" is the euro sign in Windows-1252.
TEST_F(Bodies, ADataFolderNamedBeyondAsciiSavesMovesAndLoads) {
    const std::string games = folder.file("Spiele \x80");
    ASSERT_TRUE(platform::make_folder(games));
    // Loading and saving append file names directly to the data folder, so it has to end in the
    // separator.
    const std::string data_folder = games + folder.data_folder().back();
    testing::FreshBodies::set_shape(Character::lucia, {{"body.belly_fat", 80}});
    EXPECT_TRUE(save_body(Character::lucia, data_folder));
    // The second save finds a saved body in place, so its move has to replace a file under this
    // folder name.
    testing::FreshBodies::set_shape(Character::lucia, {{"body.belly_fat", 60}});
    EXPECT_TRUE(save_body(Character::lucia, data_folder)) << "moved over the first";
    EXPECT_EQ(host.log, (std::vector<std::string>{"Lucia's body saved", "Lucia's body saved"}));

    testing::FreshBodies::set_shape(Character::lucia, {});
    load_bodies(data_folder, switches);
    EXPECT_EQ(shape(Character::lucia), (BodyShape{{"body.belly_fat", 60}}));
    // Lucia is loaded last, so the last line is hers.
    EXPECT_TRUE(host.log.back().starts_with("Lucia's body at Max, own:")) << host.log.back();
}

} // namespace
} // namespace ampleform
