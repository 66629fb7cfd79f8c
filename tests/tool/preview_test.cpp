/*
 * Runs the tool's preview command in-process on small shape files written to a temporary folder,
 * then checks three things it leaves behind: its exit status, its printed text and its SVG chart.
 * The printed tables are read back into numbers and compared with values computed directly from
 * the stage body functions, so the two paths must agree at every stage. The chart goes through the
 * tests' own XML reader, and its lines and labels are checked in document order. The last tests
 * cover the command line: which status and message each kind of mistake gives, and how a chart is
 * named by default.
 */
#include "preview.h"
#include "shapes/base_body.h"
#include "shapes/max_body.h"
#include "shapes/shape_file.h"
#include "shapes/stage_body_values.h"
#include "stages/reference_bodies.h"
#include "support/temp_folder.h"
#include "tool_run.h"
#include "xml_checker.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

namespace ampleform {
namespace {

using testing::run_tool_with;
using testing::TempFolder;
using testing::ToolRun;

constexpr ControlId kBellyFat = 0xEFC858C0;
constexpr ControlId kBackMuscle = 0x083E8443;

using PrintedBody = std::map<ControlId, std::vector<float>>;

// The rows of the "Body controls" table printed for the character: each
// control's id and its fourteen values.
PrintedBody printed_body(const std::string& out, Character character) {
    PrintedBody body;
    std::istringstream lines(out);
    std::string line;
    // A line with any character's heading sets in_character again, so the rows under the next
    // character's heading are left out of this body.
    const std::string heading = std::string(character_name(character)) + "'s body from ";
    bool in_character = false;
    bool in_table = false;
    while (std::getline(lines, line)) {
        if (line.ends_with("'s body from") || line.find("'s body from ") != std::string::npos)
            in_character = line.starts_with(heading);
        if (line == "Body controls")
            in_table = true;
        else if (line.empty())
            in_table = false;
        // A row counts only when its first eight characters are uppercase hex digits and the ninth
        // is a space. The search for the first other character must therefore stop at exactly 8,
        // which leaves out column headings and ordinary sentences.
        if (!in_character || !in_table || line.size() < 10 || line[8] != ' ' ||
            line.find_first_not_of("0123456789ABCDEF") != 8)
            continue;
        std::vector<float> values;
        // The values fill the last 7 * 14 = 98 characters of a row. Cutting from the end keeps any
        // text between the id and the values from being parsed, even when it contains digits.
        std::istringstream fields(line.substr(line.size() - 7 * kStageCount));
        float value = 0;
        while (fields >> value)
            values.push_back(value);
        // The id is read in base 16, so a row that starts with 083E8443 is found under
        // kBackMuscle. Should an id come twice, the later row replaces the earlier one.
        body[static_cast<ControlId>(std::stoul(line.substr(0, 8), nullptr, 16))] = values;
    }
    return body;
}

// The ped of the character at the game's High, with the plug-in's stage body
// values over its own values.
std::vector<ControlValues> plugin_bodies(const std::string& file, Character character) {
    ControlValues own = base_body(character);
    const ReferenceBodies reference = reference_bodies_of(character);
    // Only controls that the character's base body already has are overwritten. A reference
    // control it lacks is not added, as that would change the number of rows expected.
    for (const auto& [control, value] : reference[kHigh])
        if (own.contains(control))
            own[control] = value;
    const MaxBody max_body = derive_max_body(character, load_body_file(file, character).shape);
    std::vector<ControlValues> bodies;
    for (int stage = 0; stage < kStageCount; ++stage) {
        // Each stage starts from a fresh copy of the ped's own values, so that nothing set for one
        // stage carries over into the next. A control the stage does not set keeps its own value.
        ControlValues body = own;
        for (const auto& [control, value] :
             stage_body_values(stage, own, 0.0f, kHigh, reference, max_body))
            body[control] = value;
        bodies.push_back(body);
    }
    return bodies;
}

// Gives each test its own folder and a chart path inside it. The chart member is initialised from
// folder, so folder must stay declared before it.
class Preview : public ::testing::Test {
  protected:
    ToolRun preview(const std::string& file, std::vector<std::string> more = {}) const {
        std::vector<std::string> args = {"preview", file, "--out", chart};
        // Extra arguments go after the file and --out, so a test can add options without repeating
        // these.
        args.insert(args.end(), more.begin(), more.end());
        return run_tool_with(args);
    }
    std::string chart_text() const { return folder.read("chart.svg"); }

    TempFolder folder;
    std::string chart = folder.file("chart.svg");
};

TEST_F(Preview, NumbersAreWhatThePluginsStageBodyValuesGiveAtEveryStage) {
    const std::string file =
        folder.write("both.ini", "jason.body.belly_fat=80\njason.body.chest_muscle=-40\n"
                                 "jason.body.belly_round=-50\njason.body.back_muscle=30\n"
                                 "lucia.body.belly_fat=-50\nlucia.body.chest_muscle=40\n"
                                 "lucia.body.love_handles=60\nlucia.body.breast_size=120\n"
                                 "lucia.body.hip_width=35\nlucia.body.calf_muscle=250\n");
    const ToolRun run = preview(file);
    // Stops here if the tool failed, with its error text, since the checks below would only report
    // missing rows.
    ASSERT_EQ(run.status, 0) << run.err;
    for (const Character character : kCharacters) {
        SCOPED_TRACE(character_name(character));
        const PrintedBody printed = printed_body(run.out, character);
        const std::vector<ControlValues> expected = plugin_bodies(file, character);
        // Equal sizes, together with at() below, which throws for an unknown control, prove that
        // the table holds exactly the expected controls: none missing and none extra.
        ASSERT_EQ(printed.size(), expected[0].size());
        for (const auto& [control, values] : printed) {
            ASSERT_EQ(values.size(), std::size_t{kStageCount}) << std::hex << control;
            // The tolerance of 0.0005 is half a unit in the third decimal, which leaves room for
            // values rounded when printed.
            for (int stage = 0; stage < kStageCount; ++stage)
                EXPECT_NEAR(values[stage], expected[stage].at(control), 0.0005f)
                    << std::hex << control << std::dec << " at stage " << stage;
        }
    }
    // Jason's belly fat: his base 0.08 and 80 more at Max; at High 1 halfway
    // there from the game's own Max body, 0.3.
    const PrintedBody jason = printed_body(run.out, Character::jason);
    EXPECT_FLOAT_EQ(jason.at(kBellyFat)[kMaxStage], 0.88f);
    // Halfway between 0.30 and 0.88 is (0.30 + 0.88) / 2 = 0.59.
    EXPECT_FLOAT_EQ(jason.at(kBellyFat)[8], 0.59f);
}

TEST_F(Preview, OlderBodyFileIsCappedAsThePluginCapsIt) {
    // Jason's back muscle is 0.75 of his own: 120 more would take it to 1.95.
    const std::string file = folder.write("jason_fat_max.ini", "jason.body.back_muscle=120\n");
    const ToolRun run = preview(file);
    ASSERT_EQ(run.status, 0) << run.err;
    // An uncapped sum, 0.75 + 1.20 = 1.95, would fail here; the table must show 1.5. The run still
    // succeeds, and the notice about the older file is looked for in the normal output, not among
    // the errors.
    EXPECT_FLOAT_EQ(printed_body(run.out, Character::jason).at(kBackMuscle)[kMaxStage], 1.5f);
    EXPECT_NE(run.out.find("An older body file"), std::string::npos);
}

TEST_F(Preview, ChartIsWellFormedWithALinePerGroupAndItsMostChangedControlsLabelled) {
    // The ampersand in the file name is deliberate: the name appears in the chart's title, and
    // written there unescaped it would make the document malformed.
    const std::string file =
        folder.write("big & round.ini", "lucia.body.belly_fat=100\nlucia.body.love_handles=20\n"
                                        "lucia.body.belly_muscle=10\njason.body.neck_fat=40\n");
    ASSERT_EQ(preview(file).status, 0);
    const testing::XmlResult svg = testing::parse_xml(chart_text());
    ASSERT_TRUE(svg.root) << svg.error;
    EXPECT_EQ(svg.root->name, "svg");

    // Jason's chart, then Lucia's: six groups each, a point at every stage.
    const std::vector<const testing::XmlElement*> lines = svg.root->all("polyline");
    // Two characters with six groups each make 12 lines. The count must match exactly, so a
    // polyline used for anything else in the chart would fail this too.
    ASSERT_EQ(lines.size(), 12u);
    for (const testing::XmlElement* line : lines) {
        std::istringstream points(line->attributes.at("points"));
        std::string point;
        int count = 0;
        // Points are counted as pieces parted by white space, so each x,y pair has to be written
        // without a space inside it.
        while (points >> point)
            ++count;
        EXPECT_EQ(count, kStageCount);
    }

    std::vector<std::string> texts;
    for (const testing::XmlElement* text : svg.root->all("text"))
        texts.push_back(text->text);
    // Returns the text that follows the first match in document order, which is how a group's name
    // is tied to its label. As Jason is drawn first, a group name finds his label, not Lucia's.
    // When there is no match the result names the missing text, so the failed comparison shows
    // what was sought.
    const auto after = [&](const std::string& text) {
        for (std::size_t at = 0; at + 1 < texts.size(); ++at)
            if (texts[at] == text)
                return texts[at + 1];
        return std::string("(no ") + text + ")";
    };
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Lucia: big & round.ini"), texts.end());
    // Lucia's groups are labelled last. Muscle adds nothing to a ped without any.
    const auto lucia_belly = std::find(texts.rbegin(), texts.rend(), "Belly and Waist");
    ASSERT_NE(lucia_belly, texts.rend());
    // On a reverse iterator, one step back is one step forward in the document, so this reads the
    // text just after Lucia's group name. The larger change comes first in the label.
    EXPECT_EQ(*(lucia_belly - 1), "Belly Fat +1.30, Love Handles +0.50");
    // Jason's fat that the file leaves at 0 is furthest from Low in the
    // game's own Max body, and goes back to his own body at Max.
    EXPECT_EQ(after("Back and Neck"), "Neck Fat +0.40, Back Fat +0.30 at Medium 3");
    // The order goes by size whatever the sign: -0.14 is listed before +0.13.
    EXPECT_EQ(after("Legs"), "Thigh Fat, below 0 -0.14 at Medium 3, Thigh Fat +0.13 at Medium 3");
}

// Status 2 stands for a wrong command line or a file that cannot be read or written, 1 for a
// readable file with no lines for the characters asked for, and 0 for success. A script may rely
// on the difference, so a new kind of failure belongs in this table.
TEST(PreviewCommand, ExitStatusSaysWhatCameOfIt) {
    TempFolder folder;
    const std::string lucia_only = folder.write("lucia.ini", "lucia.body.belly_fat=50\n");
    const std::string no_body = folder.write("none.ini", "# nothing\nname=Empty\n");
    const std::string chart = folder.file("chart.svg");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* said; // a part of what is printed on standard error
    };
    const Case cases[] = {
        {{}, 2, "usage:"},
        {{"preview"}, 2, "usage:"},
        {{"draw", lucia_only}, 2, "usage:"},
        {{"preview", lucia_only, "--character", "bob"}, 2, "usage:"},
        {{"preview", lucia_only, "--out"}, 2, "usage:"},
        {{"preview", folder.file("missing.ini"), "--out", chart},
         2,
         "missing.ini: cannot be opened"},
        {{"preview", lucia_only, "--character", "jason", "--out", chart}, 1, "no lines for Jason"},
        {{"preview", no_body, "--out", chart}, 1, "none.ini: no lines for Jason or Lucia"},
        {{"preview", lucia_only, "--out", folder.file("no/such/chart.svg")},
         2,
         "chart.svg: cannot be written"},
        {{"preview", lucia_only, "--character", "lucia", "--out", chart}, 0, ""},
    };
    // Expectations rather than assertions let the remaining cases run after one fails, and the
    // printed arguments tell which case it was.
    for (const Case& c : cases) {
        const ToolRun run = run_tool_with(c.args);
        const std::string args = ::testing::PrintToString(c.args);
        EXPECT_EQ(run.status, c.status) << args;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << args << ": " << run.err;
    }
}

// Both kinds of slash end a folder name, and the folder is dropped from the result. Only the last
// extension is replaced, so round.v2.ini keeps its .v2, and a name without an extension simply
// gains .svg.
TEST(PreviewCommand, ChartIsNamedAfterTheShapeFileWhenNoneIsGiven) {
    EXPECT_EQ(tool::default_chart_file("presets\\lucia_14.ini"), "lucia_14.svg");
    EXPECT_EQ(tool::default_chart_file("some/folder/round.v2.ini"), "round.v2.svg");
    EXPECT_EQ(tool::default_chart_file("body"), "body.svg");
}

} // namespace
} // namespace ampleform
