/*
 * Turns the stage bodies into the data behind the chart and the table. The slider rows are walked
 * first to list the controls the ped has; then every control adds its distance from Low to its
 * group, and last each group's most moved controls are ranked and cut. Groups keep indexes into
 * the control list, so that list must be complete and keep its order.
 */
#include "preview_lines.h"

#include <algorithm>
#include <cmath>

namespace ampleform::tool {
namespace {

// Less than the table shows: a control that moves this little has not moved.
constexpr float kNoChange = 0.0005f;

std::string control_name(const SliderRow& slider, bool second) {
    std::string name = slider.label;
    if (second)
        name += ", below 0";
    return name;
}

void add_control(PreviewLines& lines, const StageBodies& bodies, const SliderRow& slider,
                 ControlId control, bool second) {
    // Presence is checked at Low only; at() below throws if another stage lacks a control that Low
    // has.
    if (control == 0 || !bodies[kLow].contains(control))
        return;
    ControlLine line{control, slider.group, control_name(slider, second), {}};
    for (int stage = 0; stage < kStageCount; ++stage)
        line.values[stage] = bodies[stage].at(control);
    lines.controls.push_back(std::move(line));
}

} // namespace

// Changes of 0, 0.3, -0.5 and 0.5 give the last of the four. A control that does not move ties
// everywhere and gives the last stage.
int ControlLine::most_changed_stage() const {
    int most = kLow;
    for (int stage = 0; stage < kStageCount; ++stage)
        if (std::fabs(change_at(stage)) >= std::fabs(change_at(most)))
            most = stage;
    return most;
}

PreviewLines preview_lines(const StageBodies& bodies) {
    PreviewLines lines;
    for (const SliderRow& slider : slider_rows()) {
        add_control(lines, bodies, slider, slider.first, false);
        add_control(lines, bodies, slider, slider.second, true);
    }
    for (int group = 0; group < kBodyGroupCount; ++group)
        lines.groups[group].group = group;
    for (std::size_t index = 0; index < lines.controls.size(); ++index) {
        const ControlLine& control = lines.controls[index];
        GroupLine& group = lines.groups[control.group];
        // Distances add up without sign, so +0.3 and -0.2 in one group make 0.5 rather than nearly
        // cancelling.
        for (int stage = 0; stage < kStageCount; ++stage)
            group.values[stage] += std::fabs(control.change_at(stage));
        if (std::fabs(control.largest_change()) >= kNoChange)
            group.most_changed.push_back(index);
    }
    for (GroupLine& group : lines.groups) {
        // Equal changes keep slider order.
        std::stable_sort(group.most_changed.begin(), group.most_changed.end(),
                         [&](std::size_t a, std::size_t b) {
                             return std::fabs(lines.controls[a].largest_change()) >
                                    std::fabs(lines.controls[b].largest_change());
                         });
        if (group.most_changed.size() > kLabelledControls)
            group.most_changed.resize(kLabelledControls);
    }
    return lines;
}

} // namespace ampleform::tool
