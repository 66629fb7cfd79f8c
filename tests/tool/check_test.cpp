/*
 * Runs the tool's check command on data folders and compares its status and printed text with what
 * each folder should give. CheckedFolder builds a folder the check passes; a test alters it
 * through put, then calls check, which hands the folder's path to the tool. The parameterised
 * suite gives each case a new folder with one fault and expects a single line and the closing
 * count. The other tests cover the untouched folder, one without faces.bin, the shipped data,
 * paths that cannot be read as a folder, and the order of lines from several files.
 */
#include "check.h"
#include "clothes/garments_file.h"
#include "persist/saves_file.h"
#include "persist/state_file.h"
#include "shapes/shape_file.h"
#include "support/temp_folder.h"
#include "tool_run.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace ampleform {
namespace {

using testing::run_tool_with;
using testing::TempFolder;
using testing::ToolRun;

// The two leading fields of a record in faces.bin. The defaults pass the check: with size 40 the
// only count it takes is 1, so changing one field, to {39, 1} or {40, 2}, is enough to spoil a
// record.
struct FaceRecordBytes {
    std::uint32_t size = 40;
    std::uint32_t count = 1;
};

// faces.bin: the magic and eight records of the sizes given, each with its
// displacements; extra bytes after them when asked.
std::string faces_file(const std::array<FaceRecordBytes, 8>& records,
                       std::string magic = "AFFACE02") {
    std::string bytes = magic;
    // Appends the value's bytes as they lie in memory. The argument's type sets the width of the
    // field, four bytes for size and count and eight for the two 64-bit values, so changing a type
    // moves everything after it.
    const auto put = [&](auto value) {
        char raw[sizeof value];
        std::memcpy(raw, &value, sizeof value);
        bytes.append(raw, sizeof value);
    };
    // A record takes 24 bytes of fields and 18 more for each of its count, 42 by default. After
    // the eight bytes of magic, record n, counted from 0, starts at 8 + 42 * n: record 2 at byte
    // 92 and record 7 at byte 302, the offsets the expected lines name.
    for (const FaceRecordBytes& record : records) {
        put(record.size);
        put(record.count);
        put(std::uint64_t{0x1122334455667788});
        put(std::uint64_t{0x99AABBCCDDEEFF00});
        // The count alone sets how many bytes follow, so a wrong size leaves the later records
        // where they were.
        bytes.append(std::size_t{record.count} * 18, '\x01');
    }
    return bytes;
}

// The empty braces still give eight records, each with the default size and count: 8 + 8 * 42 =
// 344 bytes.
std::string whole_faces_file() {
    return faces_file({});
}

// A data folder as the plug-in leaves it: every file written by its own
// writers, the shipped ready-made bodies and a faces.bin of the right form.
class CheckedFolder {
  public:
    CheckedFolder() {
        // Both folders have to exist before the first write into them: TempFolder::write returns
        // its path as usual even when the file could not be opened.
        std::filesystem::create_directory(folder.path() / "presets");
        std::filesystem::create_directory(folder.path() / "defaults");
        StoredState state;
        state.find_hint = 0x7FF612345678;
        state.characters[Character::lucia] = {2, 6, 1};
        folder.write("state.ini", state_file_text(state));
        SlotStages slots;
        slots[Character::jason][3] = {1, 0};
        slots[Character::lucia][3] = {2, 4};
        folder.write("saves.ini", saves_file_text(slots));
        GarmentBook book;
        book.garments["p_lucia_tshirt"][GarmentField::size] = 2.5f;
        book.garments["p_lucia_tshirt"][GarmentField::love] = 40;
        book.seen_items[0x1A2B3C4D] = "p_lucia_tshirt_fb1_005";
        folder.write("garments.ini", garments_file_text(book));
        folder.write(
            "presets/jason_14.ini",
            write_body_file(Character::jason,
                            {{"body.belly_fat", 80}, {"fit.arm_gap", -11}, {"stats.weight", 320}}));
        folder.write("presets/lucia_14.ini",
                     write_body_file(Character::lucia, {{"body.belly_fat", 100},
                                                        {"body.chest_muscle", -50},
                                                        {"face.cheeks", 70}}));
        // The macro is a string literal joined to the word after it, so its value has to end in a
        // separator. The iterator and the copy throw on failure, so a missing source folder fails
        // the test instead of leaving defaults empty.
        for (const auto& file :
             std::filesystem::directory_iterator(AMPLEFORM_SHIPPED_DATA "defaults"))
            std::filesystem::copy_file(file.path(),
                                       folder.path() / "defaults" / file.path().filename());
        folder.write("faces.bin", whole_faces_file());
    }

    // Writes the file, or takes it away (none), or puts a folder in its place.
    void put(const std::string& name, const std::optional<std::string>& bytes) const {
        const std::filesystem::path path = folder.path() / name;
        // The marker is looked for first, since it is an ordinary string that the next branch
        // would write as the file's content. The file has to go before a folder can take its name.
        if (bytes && *bytes == kFolder) {
            std::filesystem::remove(path);
            std::filesystem::create_directory(path);
        } else if (bytes) {
            // Replaces the whole file, so nothing the constructor wrote there stays, and line
            // numbers in the expected output count from the new text.
            folder.write(name, *bytes);
        } else {
            // Taking away a file that is not there is no error.
            std::filesystem::remove(path);
        }
    }

    ToolRun check() const { return run_tool_with({"check", folder.data_folder()}); }

    static constexpr const char* kFolder = "(a folder)";
    TempFolder folder;
};

// The ground the broken cases stand on: the untouched folder draws no line of its own, so the line
// a case sees comes from its edits.
TEST(Check, FolderThePluginWroteIsTakenWhole) {
    const CheckedFolder checked;
    const ToolRun run = checked.check();
    EXPECT_EQ(run.status, tool::kTakenAsWritten) << run.out;
    EXPECT_EQ(run.out, "Every file in " + checked.folder.data_folder() + " is taken as written.\n");
    EXPECT_EQ(run.err, "");
}

// The name is relative to the data folder and has forward slashes, though the check prints
// presets\lucia_14.ini with a backslash.
struct Edit {
    const char* file;
    std::optional<std::string> bytes; // none: the file is taken away
};

// Some faults show only after a second edit: jason_fat_max.ini is read for Jason's body only once
// presets/jason_14.ini is taken away.
struct BrokenFolder {
    std::vector<Edit> edits;
    const char* line; // the one line the check prints for it
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BrokenFolder. A failing case is then shown by its line, not by a dump of its bytes.
void PrintTo(const BrokenFolder& broken, std::ostream* out) {
    *out << broken.line;
}

class CheckOfABrokenFile : public ::testing::TestWithParam<BrokenFolder> {};

TEST_P(CheckOfABrokenFile, SaysWhatThePluginWillDoWithIt) {
    const CheckedFolder checked;
    for (const Edit& edit : GetParam().edits)
        checked.put(edit.file, edit.bytes);
    const ToolRun run = checked.check();
    EXPECT_EQ(run.status, tool::kSomethingChanged);
    // The output is compared whole, so a case whose edits draw a second line fails, as does one
    // with a wrong count.
    EXPECT_EQ(run.out, std::string(GetParam().line) +
                           "\n1 thing in 1 file the plug-in will not take as written.\n");
}

// The record counts from 0 here but from 1 in the check's lines: faces_with(2, {39, 1}) spoils
// what the check calls record 3.
std::string faces_with(int record, FaceRecordBytes bytes) {
    std::array<FaceRecordBytes, 8> records{};
    records[record] = bytes;
    return faces_file(records);
}

// One character more than the 60 that Load a Default shows, so the shortest name that draws the
// line. The expected line spells it out, so the two have to change together.
const std::string kLongName(61, 'n');

// An edit replaces the whole file, so some faults need a sound line beside them:
// lucia.body.belly_fat=50 keeps presets/lucia_14.ini a body, as a file with no lines for its
// character draws a line for that. Which of two repeated lines wins depends on the file: the later
// in state.ini, the earlier in saves.ini and garments.ini, where 012 and 12 are one slot and 1a
// and 0001A one item. A number out of range goes to the nearest bound: jason.extra=20 becomes 13,
// and Jason's chest_muscle=-90 becomes -58.
INSTANTIATE_TEST_SUITE_P(
    OneFaultEach, CheckOfABrokenFile,
    ::testing::Values(
        BrokenFolder{{{"state.ini", "jason.extra=20\r\n"}},
                     "state.ini:1: jason.extra=20: out of range, taken as 13"},
        BrokenFolder{{{"state.ini", "lucia.vanilla=abc\n"}},
                     "state.ini:1: lucia.vanilla=abc: not a number, taken as 0"},
        BrokenFolder{{{"state.ini", "lucia.muscle=2x\n"}},
                     "state.ini:1: lucia.muscle=2x: text after the number, taken as 2"},
        BrokenFolder{{{"state.ini", "find.hint=zz\n"}},
                     "state.ini:1: find.hint=zz: not a number, taken as 0"},
        BrokenFolder{{{"state.ini", "# Ampleform state\njason.extr=3\n"}},
                     "state.ini:2: jason.extr=3: not a key the plug-in reads from this file, "
                     "skipped"},
        BrokenFolder{{{"state.ini", "jason.extra=1\njason.extra=2\n"}},
                     "state.ini:1: jason.extra=1: given again on line 2, which wins"},
        BrokenFolder{{{"state.ini", "jason.extra 2\n"}},
                     "state.ini:1: jason.extra 2: no \"=\", skipped"},
        BrokenFolder{{{"state.ini", CheckedFolder::kFolder}},
                     "state.ini: cannot be opened: the plug-in reads it as empty"},
        BrokenFolder{{{"saves.ini", "12.lucia=7,2\n"}},
                     "saves.ini:1: 12.lucia=7,2: out of range, taken as 3,2 when the slot is "
                     "loaded"},
        BrokenFolder{{{"saves.ini", "12.bob=1,2\n"}},
                     "saves.ini:1: 12.bob=1,2: not a save slot of Jason or Lucia, skipped"},
        BrokenFolder{{{"saves.ini", "12.lucia=1\n"}},
                     "saves.ini:1: 12.lucia=1: not a level and a number of stages (as 2,3), "
                     "skipped"},
        BrokenFolder{{{"saves.ini", "12.lucia=1,2x\n"}},
                     "saves.ini:1: 12.lucia=1,2x: text after the numbers, taken as 1,2"},
        BrokenFolder{{{"saves.ini", "12.lucia=1,2\n012.lucia=2,3\n"}},
                     "saves.ini:2: 012.lucia=2,3: slot 12 of Lucia is given again on line 1, "
                     "which wins"},
        BrokenFolder{{{"garments.ini", "size.p_top=12\n"}},
                     "garments.ini:1: size.p_top=12: out of range, taken as 10"},
        BrokenFolder{{{"garments.ini", "love.p_top=much\n"}},
                     "garments.ini:1: love.p_top=much: not a number, taken as 0"},
        BrokenFolder{{{"garments.ini", "size.p_top=inf\n"}},
                     "garments.ini:1: size.p_top=inf: not a finite number, taken as 0"},
        BrokenFolder{{{"garments.ini", "colour.p_top=2\n"}},
                     "garments.ini:1: colour.p_top=2: not a key the plug-in reads from this "
                     "file, skipped"},
        BrokenFolder{{{"garments.ini", "item.zz=p_top\n"}},
                     "garments.ini:1: item.zz=p_top: not a hexadecimal item id, taken as item "
                     "00000000"},
        BrokenFolder{{{"garments.ini", "item.1a=p_top\nitem.0001A=p_dress\n"}},
                     "garments.ini:2: item.0001A=p_dress: item 0000001A is given again on line "
                     "1, which wins"},
        BrokenFolder{{{"presets/lucia_14.ini", "lucia.body.belly_fat=250\n"}},
                     "presets\\lucia_14.ini:1: lucia.body.belly_fat=250: out of range, taken as "
                     "200"},
        BrokenFolder{
            {{"presets/lucia_14.ini", "lucia.body.belly_fat=50\nlucia.body.bely_round=40\n"}},
            "presets\\lucia_14.ini:2: lucia.body.bely_round=40: not a key the plug-in "
            "reads from this file, skipped"},
        BrokenFolder{{{"presets/lucia_14.ini", "lucia.body.belly_fat=50\nlucia.fit.arm_gap=nan\n"}},
                     "presets\\lucia_14.ini:2: lucia.fit.arm_gap=nan: not a finite number, "
                     "skipped"},
        BrokenFolder{{{"presets/jason_14.ini", "jason.body.chest_muscle=-90\n"}},
                     "presets\\jason_14.ini:1: jason.body.chest_muscle=-90: out of range, taken "
                     "as -58"},
        BrokenFolder{
            {{"presets/jason_14.ini", "lucia.body.belly_fat=50\njason.body.belly_fat=50\n"}},
            "presets\\jason_14.ini:1: lucia.body.belly_fat=50: not a key the plug-in "
            "reads from this file, skipped"},
        BrokenFolder{{{"presets/jason_14.ini", "jason.body.belly_fat=50\njason.fit.hips_gap=3\n"}},
                     "presets\\jason_14.ini:2: jason.fit.hips_gap=3: an older key, taken as "
                     "fit.arm_gap=0"},
        BrokenFolder{{{"presets/jason_14.ini", "jason.fit.arm_gap=4\njason.fit.hips_gap=-41\n"}},
                     "presets\\jason_14.ini:2: jason.fit.hips_gap=-41: an older key, skipped "
                     "since the file gives fit.arm_gap"},
        BrokenFolder{{{"presets/lucia_14.ini", "# no body\n"}},
                     "presets\\lucia_14.ini: no lines for Lucia, so it is not taken as Lucia's "
                     "body"},
        BrokenFolder{{{"presets/jason_14.ini", std::nullopt},
                      {"jason_fat_max.ini", "jason.body.back_muscle=120\n"}},
                     "jason_fat_max.ini:1: jason.body.back_muscle=120: capped in an older body "
                     "file, taken as 75"},
        BrokenFolder{{{"jason_fat_max.ini", "jason.body.belly_fat=30\n"}},
                     "jason_fat_max.ini: not read: Jason's body comes from presets\\jason_14.ini"},
        BrokenFolder{
            {{"presets/lucia_14.ini", std::nullopt}, {"defaults/lucia_apple.ini", std::nullopt}},
            "defaults\\lucia_apple.ini: not there: Lucia has no body at Max, and from "
            "Chubby 1 on the game's body stands"},
        BrokenFolder{{{"defaults/long.ini", "name=" + kLongName + "\nlucia.body.belly_fat=50\n"}},
                     "defaults\\long.ini:1: "
                     "name=nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn: "
                     "longer than 60 characters: Load a Default shows the first 60"},
        BrokenFolder{{{"defaults/empty.ini", "# nothing yet\n"}},
                     "defaults\\empty.ini: no lines for Jason or Lucia, so Load a Default does "
                     "not offer it"},
        BrokenFolder{{{"faces.bin", faces_file({}, "AFFACE01")}},
                     "faces.bin: does not start with AFFACE02: faces keep their own shape"},
        BrokenFolder{{{"faces.bin", faces_with(2, {39, 1})}},
                     "faces.bin: record 3 (Jason, detail 2) at byte 92: size 39 is not within "
                     "40..262144: damaged, faces keep their own shape"},
        BrokenFolder{{{"faces.bin", faces_with(7, {40, 2})}},
                     "faces.bin: record 8 (Lucia, detail 3) at byte 302: count 2 is not within "
                     "1..1: damaged, faces keep their own shape"},
        BrokenFolder{{{"faces.bin", whole_faces_file().substr(0, whole_faces_file().size() - 1)}},
                     "faces.bin: record 8 (Lucia, detail 3) at byte 302: cut short: damaged, "
                     "faces keep their own shape"},
        BrokenFolder{{{"faces.bin", whole_faces_file() + "x"}},
                     "faces.bin: bytes after the eighth record, which the plug-in does not read"}));

// Without faces.bin the faces stay the game's: said, and nothing wrong.
TEST(Check, FolderWithoutFacesIsSoundAndSaysSo) {
    const CheckedFolder checked;
    checked.put("faces.bin", std::nullopt);
    const ToolRun run = checked.check();
    EXPECT_EQ(run.status, tool::kTakenAsWritten) << run.out;
    // The line about faces.bin comes before the closing one and leaves the status alone, so extra
    // output by itself does not mean a fault.
    EXPECT_EQ(run.out, "faces.bin: not there: faces keep their own shape\n"
                       "Every file in " +
                           checked.folder.data_folder() + " is taken as written.\n");
}

// What the package ships, where it lies in the source tree.
TEST(Check, ShippedDataFolderIsTakenAsWritten) {
    const ToolRun run = run_tool_with({"check", AMPLEFORM_SHIPPED_DATA});
    // The output is shown on failure but not compared, since a note such as the one on a missing
    // faces.bin can come with this same status.
    EXPECT_EQ(run.status, tool::kTakenAsWritten) << run.out;
    EXPECT_EQ(run.err, "");
}

// Tries a path that is not there and one that names a plain file, whose content would be sound as
// state.ini. Both have to end with the reason in err and nothing in out.
TEST(Check, FolderThatCannotBeReadGivesTwo) {
    const TempFolder folder;
    const std::string file = folder.write("state.ini", "jason.extra=1\n");
    for (const std::string& given : {folder.file("no such folder"), file}) {
        const ToolRun run = run_tool_with({"check", given});
        EXPECT_EQ(run.status, tool::kFolderUnreadable) << given;
        EXPECT_NE(run.err.find("the folder cannot be read"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(Check, LinesOfManyFilesComeInTheOrderOfThePluginsFiles) {
    const CheckedFolder checked;
    // The files are altered in another order than the one expected, so the lines cannot just
    // follow the order of writing.
    checked.put("faces.bin", std::nullopt);
    checked.put("presets/lucia_14.ini", "lucia.body.belly_fat=300\nlucia.stats.weight=-5\n");
    checked.put("state.ini", "jason.extra=-9\n");
    const ToolRun run = checked.check();
    EXPECT_EQ(run.status, tool::kSomethingChanged);
    // The faces.bin line is printed but not counted: one thing in state.ini and two in
    // presets/lucia_14.ini make 3 things in 2 files. Each value lies below its range and goes up
    // to the lower bound or, for 300, down to the upper one.
    EXPECT_EQ(run.out,
              "state.ini:1: jason.extra=-9: out of range, taken as -3\n"
              "presets\\lucia_14.ini:1: lucia.body.belly_fat=300: out of range, taken as 200\n"
              "presets\\lucia_14.ini:2: lucia.stats.weight=-5: out of range, taken as 0\n"
              "faces.bin: not there: faces keep their own shape\n"
              "3 things in 2 files the plug-in will not take as written.\n");
}

} // namespace
} // namespace ampleform
