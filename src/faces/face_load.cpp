/*
 * Reads the face file into one table for the process and ties that table to the block of game
 * faces that outlives this copy. The first load settles the state, and later loads only report it.
 * A game face goes into the table first and from there into the block.
 */
#include "faces/face_load.h"

#include "base/host.h"
#include "faces/kept_faces.h"

namespace ampleform {
namespace {

struct Loaded {
    FaceLoad state = FaceLoad::not_tried;
    FaceTable table;
    // 0 while there is none: faces are then shaped but not kept for a later copy.
    std::uintptr_t kept = 0;
};

Loaded g_faces;

} // namespace

bool load_faces(const std::string& data_folder) {
    Loaded& faces = g_faces;
    if (faces.state != FaceLoad::not_tried)
        return faces.state == FaceLoad::loaded;
    // Set before the read, so that each early return leaves a final failure and a later call
    // doesn't read the file again.
    faces.state = FaceLoad::failed;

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
    faces.table.fill(std::move(records));
    // The table is filled by now, because faces from the block are checked against its records.
    faces.kept = find_kept_faces();
    if (faces.kept != 0)
        take_kept_faces(faces.kept, faces.table);
    else
        faces.kept = make_kept_faces();
    faces.state = FaceLoad::loaded;
    return true;
}

FaceLoad face_load_state() {
    return g_faces.state;
}

void fail_faces() {
    g_faces.state = FaceLoad::failed;
}

FaceTable& face_table() {
    return g_faces.table;
}

bool take_and_keep_game_face(const FaceId& face, std::span<const std::uint8_t> bytes) {
    if (!g_faces.table.take_game_face(face, bytes))
        return false;
    if (g_faces.kept != 0)
        keep_face(g_faces.kept, g_faces.table, face);
    return true;
}

} // namespace ampleform
