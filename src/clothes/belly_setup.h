// The belly's part of a skeleton's record, made on a table rebuild: its
// swing and spring from the character's body at the stage, the two bones the
// belly's points sit on (the stomach and the lower stomach) and the skin and
// garment bones over the belly that follow the swing.
#pragma once

#include "clothes/fit_entries.h"
#include "clothes/pose_table.h"

#include <optional>
#include <string_view>

namespace ampleform {

// The belly values of a character's body at a stage, in percent.
struct BellyValues {
    float swing = 0; // 0 with the belly physics switched off
    float softness = 50;
    float settling = 50;
};

// How much of the swing a garment bone over the belly follows, and where
// between the upper (0) and the lower (1) belly point: by the word after its
// first "_C_" and its ending. None for a bone that does not follow.
struct BellyShare {
    float weight;
    float blend;
};
std::optional<BellyShare> belly_share(std::string_view garment_bone_name);

// Sets the record's belly amount and spring and makes its follow entries,
// at most kMaxBellyFollowEntries of them: the belly's skin bones first, then
// the garments' bones over the belly in the order of the pieces. The record
// holds its state already; a record without one, or a skeleton without the
// stomach bones and their parents, gets no entries.
void setup_belly(FitSkeleton& skeleton, const BellyValues& values, FitRecord& record);

} // namespace ampleform
