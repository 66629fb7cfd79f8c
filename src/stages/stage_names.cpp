/*
 * Looks up fixed texts for stage and level numbers, with the number as the array index.
 */
#include "stages/stage_names.h"

namespace ampleform {
namespace {

// With an entry removed, this would still compile and leave a null pointer for stage 13.
constexpr const char* kStageNames[kStageCount] = {
    "Low",      "Medium 1", "Medium 2", "Medium 3", "Chubby 1", "Chubby 2", "Chubby 3",
    "Chubby 4", "High 1",   "High 2",   "High 3",   "High 4",   "High 5",   "Max"};
constexpr const char* kLevelNames[kLevelCount] = {"Low", "Medium", "High", "Max"};

} // namespace

const char* stage_name(int stage) {
    return stage >= 0 && stage < kStageCount ? kStageNames[stage] : "?";
}

const char* level_name(int level) {
    return level >= 0 && level < kLevelCount ? kLevelNames[level] : "?";
}

} // namespace ampleform
