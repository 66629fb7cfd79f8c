// What the preview shows of the body across the stages: every control of the
// ped in slider order, and for each body slider group a line of how far its
// controls have moved from their values at Low, with the controls that move most.
#pragma once

#include "shapes/slider_catalogue.h"
#include "stage_bodies.h"

#include <array>
#include <string>
#include <vector>

namespace ampleform::tool {

using StageValues = std::array<float, kStageCount>;

struct ControlLine {
    ControlId control = 0;
    int group = 0;
    // The slider's label; its second control is named for the values below 0 that drive it.
    std::string name;
    StageValues values{};

    // Its value at a stage less its value at Low.
    float change_at(int stage) const { return values[stage] - values[kLow]; }
    // The stage where that change is largest either way, the latest of equals:
    // a control may lie furthest from Low at the game's own Max body and come
    // back towards the body at Max.
    int most_changed_stage() const;
    float largest_change() const { return change_at(most_changed_stage()); }
};

struct GroupLine {
    int group = 0;
    // The sum of its controls' distances from their values at Low.
    StageValues values{};
    // Up to kLabelledControls of its controls that move at all, the most moved first
    // (indexes into PreviewLines::controls).
    std::vector<std::size_t> most_changed;
};

inline constexpr std::size_t kLabelledControls = 2;
// The body slider groups, "Chest" .. "Back and Neck".
inline constexpr int kBodyGroupCount = kFaceGroup;

struct PreviewLines {
    std::vector<ControlLine> controls;
    std::array<GroupLine, kBodyGroupCount> groups;
};

PreviewLines preview_lines(const StageBodies& bodies);

} // namespace ampleform::tool
