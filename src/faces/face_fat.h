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
#include "faces/face_items.h"
#include "faces/face_load.h"
#include "faces/face_shape.h"

#include <string>
#include <vector>

namespace ampleform {

// What the face step works from, given by the tick.
struct FaceInputs {
    const std::string& data_folder;
    bool enabled = true;
    PerCharacter<int> shown_stage{};
    // The face amounts of each character's body at Max.
    PerCharacter<FaceAmounts> at_max{};
};

// The plug-in has one for the process (face_step); one of its own serves
// where a fresh one is wanted, as in tests.
class FaceFat {
  public:
    // With restore every face gets the game's own face back, at once.
    void step(double clock, bool restore, const FaceInputs& inputs);
    FaceLoad load_state() const { return faces_.state(); }
    const std::vector<FaceItem>& items() const { return items_; }

  private:
    void search(const DetailTable& table, double clock);
    bool still_in_place(FaceItem& item, const DetailTable& table) const;
    bool knows_game_face(const FaceItem& item);
    void tell_not_known(const FaceId& face);

    LoadedFaces faces_;
    std::vector<FaceItem> items_;
    double next_step_ = 0;
    double next_search_ = 0;
    bool search_now_ = false;
    // The line about a face not known as the game's is written once in all.
    bool told_not_known_ = false;
};

void face_step(double clock, bool restore, const FaceInputs& inputs);

} // namespace ampleform
