// Face fat: Jason's and Lucia's faces grow with their stages. Every quarter
// second of the plug-in's clock the face step finds their face blocks in the
// game's face detail table (the search itself every two seconds, or at once
// when a block moved), works out each face's amounts from the character's
// shown stage and body at Max, and writes a block again whenever an amount
// moved by 0.05 or more: the game's own face moved by the displacements of
// faces.bin and packed again, or the game's own face when the amounts are 0.
// Then the game is asked to send the block again. Runs on the frame tick's
// thread only.
#pragma once

#include "base/character.h"
#include "faces/face_shape.h"

#include <array>
#include <string>

namespace ampleform {

// What the face step works from, given by the tick.
struct FaceInputs {
    const std::string& data_folder;
    bool enabled = true;
    std::array<int, kCharacterCount> shown_stage{};
    // The face amounts of each character's body at Max.
    std::array<FaceAmounts, kCharacterCount> at_max{};
};

// With restore every face gets the game's own face back, at once.
void face_step(double clock, bool restore, const FaceInputs& inputs);

} // namespace ampleform
