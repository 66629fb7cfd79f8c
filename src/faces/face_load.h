// The faces' load, once per process: faces.bin into the face table, and the
// kept face block found again or made. A failure is final for the process:
// the faces keep the game's own shape for the rest of the run.
#pragma once

#include "faces/face_table.h"

#include <string>

namespace ampleform {

enum class FaceLoad { not_tried, failed, loaded };

// The first call reads the data folder's faces.bin and logs when it can't;
// every call says whether that first load worked.
bool load_faces(const std::string& data_folder);
FaceLoad face_load_state();
// The faces go off for the rest of the run.
void fail_faces();

// The table a successful load filled.
FaceTable& face_table();
// Takes bytes as the face's game face (FaceTable::take_game_face) and, on
// the first take, keeps a copy in the kept face block when there is one.
bool take_and_keep_game_face(const FaceId& face, std::span<const std::uint8_t> bytes);

} // namespace ampleform
