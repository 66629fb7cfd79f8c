/*
 * Runs the load once per object: the file fills the table, then a kept block is found or made, and
 * only then does the state become loaded. Copying a game face to the block is a separate step,
 * after the table has taken it.
 */
#include "faces/face_load.h"

#include "base/host.h"
#include "faces/kept_faces.h"

namespace ampleform {

bool LoadedFaces::load_faces(const std::string& data_folder) {
    if (state_ != FaceLoad::not_tried)
        return state_ == FaceLoad::loaded;
    // Failed until the end is reached, so neither early return has to set it.
    state_ = FaceLoad::failed;

    FaceRecords records;
    switch (read_face_file(data_folder + kFaceFileName, records)) {
    case FaceFileRead::not_there:
        log_message("face: faces.bin isn't there: faces keep their own shape");
        return false;
    case FaceFileRead::damaged:
        log_message("face: faces.bin is damaged");
        return false;
    case FaceFileRead::loaded:
        break;
    }
    table_.fill(std::move(records));
    kept_ = find_kept_faces(made_);
    if (kept_ != 0) {
        take_kept_faces(kept_, table_);
    } else {
        kept_ = make_kept_faces();
        made_ = kept_;
    }
    state_ = FaceLoad::loaded;
    return true;
}

void LoadedFaces::keep_game_face(const FaceId& face) {
    if (kept_ != 0)
        keep_face(kept_, table_, face);
}

} // namespace ampleform
