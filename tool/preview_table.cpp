/*
 * Sets out the preview's numbers as plain text, appended to one string in reading order: heading,
 * stage names, group sums, control values, then further amounts of the body at Max. The two tables
 * share a first column of 36 characters and stage columns of 7, so the header and row helpers must
 * change together.
 */
#include "preview_table.h"

#include <cstdio>

namespace ampleform::tool {
namespace {

// A longer name is not cut; it pushes that row's values to the right.
constexpr int kNameWidth = 26;

// Adds at most 255 characters a call; a table row goes in one value at a time.
void append(std::string& text, const char* format, auto... values) {
    char line[256];
    std::snprintf(line, sizeof line, format, values...);
    text += line;
}

void append_values(std::string& text, const StageValues& values) {
    for (const float value : values)
        append(text, "%7.3f", static_cast<double>(value));
    text += '\n';
}

void append_stage_header(std::string& text, const char* first_column) {
    // Ten characters for a control's eight hex digits and two spaces, then the name: 36 in all,
    // which the group rows pad to as well.
    append(text, "%-*s", 10 + kNameWidth, first_column);
    for (int stage = 0; stage < kStageCount; ++stage)
        append(text, "%7d", stage);
    text += '\n';
}

// Two lines: up to the last Chubby, then the rest.
void append_stage_names(std::string& text) {
    // Stages 0 to 7 stand on the first line. The eight spaces after the break put stage 8 under
    // stage 0, as "Stages:" and one space take eight characters too.
    constexpr int kSecondLineFrom = 8;
    text += "Stages:";
    for (int stage = 0; stage < kStageCount; ++stage)
        append(text, "%s%d %s%s", stage == kSecondLineFrom ? "\n        " : " ", stage,
               stage_name(stage), stage < kMaxStage ? "," : "\n");
}

void append_arm_gap(std::string& text, const char* name, float gap) {
    // The marker is compared exactly and put into words, so that it is not read as a distance.
    if (gap == kArmGapNeverPushed)
        append(text, "%s never pushed", name);
    else
        append(text, "%s %.0f cm", name, static_cast<double>(gap));
}

// The body at Max's other amounts as the plug-in takes them from the file.
void append_other_amounts(std::string& text, const MaxBody& body) {
    append(text,
           "At Max also: cheeks %.0f%%, jowls %.0f%%, double chin %.0f%%; shoulder width %.2f "
           "cm; arms out %.1f deg; ",
           static_cast<double>(body.cheeks), static_cast<double>(body.jaw),
           static_cast<double>(body.chin), static_cast<double>(body.shoulder_width),
           static_cast<double>(body.arms_out));
    append_arm_gap(text, "arm gap with muscle", body.arm_gap_with_muscle);
    text += ", ";
    append_arm_gap(text, "without", body.arm_gap_no_muscle);
    append(text, "; belly swing %.0f%%, softness %.0f%%, settling %.0f%%; weight ",
           static_cast<double>(body.belly_swing), static_cast<double>(body.belly_softness),
           static_cast<double>(body.belly_settling));
    // A weight of 0 or less stands for the game's own.
    if (body.weight > 0)
        append(text, "%.0f lb\n", static_cast<double>(body.weight));
    else
        text += "the game's own\n";
}

} // namespace

std::string preview_table(Character character, const std::string& source, const PreviewLines& lines,
                          const MaxBody& max_body) {
    std::string text;
    append(text, "%s's body from %s at each stage, on a ped at the game's %s:\n",
           character_name(character), source.c_str(), level_name(kPreviewLevel));
    text += "up to Medium 3 the game's own body of that level, from Chubby 1 on a tenth more\n"
            "of the way to the body at Max with each stage.\n";
    append_stage_names(text);

    text += "\nHow far each group's controls lie from their values at Low, added up (the "
            "chart's lines)\n";
    append_stage_header(text, "group");
    for (const GroupLine& group : lines.groups) {
        append(text, "%-*s", 10 + kNameWidth, group_title(group.group));
        append_values(text, group.values);
    }

    text += "\nBody controls\n";
    append_stage_header(text, "control   slider");
    for (const ControlLine& control : lines.controls) {
        append(text, "%08X  %-*s", static_cast<unsigned>(control.control), kNameWidth,
               control.name.c_str());
        append_values(text, control.values);
    }
    text += '\n';
    append_other_amounts(text, max_body);
    return text;
}

} // namespace ampleform::tool
