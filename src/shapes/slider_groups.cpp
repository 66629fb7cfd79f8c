/*
 * Gives the title of a group's page by its index, and an empty string for an index outside the
 * table.
 */
#include "shapes/slider_groups.h"

namespace ampleform {

const char* group_title(int index) {
    static constexpr const char* kTitles[kGroupCount] = {
        "Chest", "Belly and Waist",      "Hips and Butt",
        "Legs",  "Arms and Shoulders",   "Back and Neck",
        "Face",  "Pose, Physics, Weight"};
    return index >= 0 && index < kGroupCount ? kTitles[index] : "";
}

} // namespace ampleform
