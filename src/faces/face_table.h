// The face table: for each character and face detail, the record faces.bin
// has for it and, once known, the game's own face data with its decoded
// positions: the base every shaped face is made from and the face given back.
#pragma once

#include "base/character.h"
#include "faces/face_file.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ampleform {

// One character's face at one detail.
struct FaceId {
    Character character = Character::jason;
    int detail = 0;
    bool operator==(const FaceId&) const = default;
};

// Where a face's entry lies in the file and the tables made from it.
constexpr int entry_of(const FaceId& face) {
    return kFaceDetails * static_cast<int>(row_of(face.character)) + face.detail;
}

// Every face in the file's order.
inline constexpr std::array<FaceId, kFaceEntries> kAllFaces = [] {
    std::array<FaceId, kFaceEntries> faces{};
    for (const Character character : kCharacters)
        for (int detail = 0; detail < kFaceDetails; ++detail)
            faces[entry_of({character, detail})] = {character, detail};
    return faces;
}();

struct FaceEntry {
    FaceRecord record;
    // The game's own face data, record.size bytes; empty until known.
    std::vector<std::uint8_t> game_face;
    // Its vertex positions, x, y and z of each vertex in turn.
    std::vector<float> positions;

    bool knows_game_face() const { return !game_face.empty(); }
};

class FaceTable {
  public:
    void fill(FaceRecords records);

    const FaceEntry& entry(const FaceId& face) const { return entries_[entry_of(face)]; }
    // The face whose record names this first vertex, Jason's details before
    // Lucia's; none when no record does.
    std::optional<FaceId> face_of_first_vertex(std::uint64_t first_vertex) const;
    // Takes bytes (at least the record's size of them) as the game's own face
    // when they carry the record's hash; false, changing nothing, otherwise.
    bool take_game_face(const FaceId& face, std::span<const std::uint8_t> bytes);

  private:
    std::array<FaceEntry, kFaceEntries> entries_;
};

} // namespace ampleform
