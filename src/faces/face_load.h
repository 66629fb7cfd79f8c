// The faces' load, once: faces.bin into the face table, and the kept face
// block found again or made. A failure is final: the faces keep the game's
// own shape for the rest of the run.
#pragma once

#include "faces/face_table.h"

#include <cstdint>
#include <span>
#include <string>

namespace ampleform {

enum class FaceLoad { not_tried, failed, loaded };

class LoadedFaces {
  public:
    // The first call reads the data folder's faces.bin and logs when it
    // can't; every call says whether that first load worked.
    bool load_faces(const std::string& data_folder);
    FaceLoad state() const { return state_; }
    // The faces go off for the rest of the run.
    void fail() { state_ = FaceLoad::failed; }

    const FaceTable& table() const { return table_; }
    // FaceTable::take_game_face.
    bool take_game_face(const FaceId& face, std::span<const std::uint8_t> bytes) {
        return table_.take_game_face(face, bytes);
    }
    // Copies the face's game face, once taken, into the kept face block when
    // there is one.
    void keep_game_face(const FaceId& face);

  private:
    FaceLoad state_ = FaceLoad::not_tried;
    FaceTable table_;
    // 0 while there is none: faces are then shaped but not kept for a later copy.
    std::uintptr_t kept_ = 0;
    // The block this load made, for a later one that no longer finds it named.
    std::uintptr_t made_ = 0;
};

} // namespace ampleform
