/*
 * Fills the table from the file's records, finds a face by its first vertex and admits game bytes
 * only when they match the record, so fill has to come first.
 */
#include "faces/face_table.h"

#include "faces/face_data.h"
#include "faces/packed_vertex.h"

namespace ampleform {

void FaceTable::fill(FaceRecords records) {
    // The empty braces drop the game face and positions held before.
    for (int entry = 0; entry < kFaceEntries; ++entry)
        entries_[entry] = {std::move(records[entry]), {}, {}};
}

std::optional<FaceId> FaceTable::face_of_first_vertex(std::uint64_t first_vertex) const {
    for (const FaceId& face : kAllFaces)
        if (entry(face).record.first_vertex == first_vertex)
            return face;
    return std::nullopt;
}

bool FaceTable::take_game_face(const FaceId& face, std::span<const std::uint8_t> bytes) {
    FaceEntry& entry = entries_[entry_of(face)];
    const FaceRecord& record = entry.record;
    // The size is tested first, so the hash isn't run on a short buffer.
    if (bytes.size() < record.size || face_data_hash(bytes, record.count) != record.hash)
        return false;
    entry.game_face.assign(bytes.begin(), bytes.begin() + record.size);
    entry.positions = decode_positions(entry.game_face, record.count);
    return true;
}

} // namespace ampleform
