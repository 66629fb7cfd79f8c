// Garment recognition's reads of game memory, every one guarded: a ped's worn
// items through the clothes registry, a piece's model name from the record
// that owns it, and a skeleton's pieces and bone records.
#pragma once

#include "clothes/garment_recognition.h"
#include "clothes/worn_garments.h"
#include "game/layout.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ampleform {

// The ped's worn clothing items in the game's order; those found before a
// read failed, and none for a ped that is not in the registry.
std::vector<WornItem> worn_items(std::uintptr_t ped);

// The model name in the record that owns the piece; empty when none is found.
std::string model_name_near(std::uintptr_t piece);

// The text at address, at most max_length characters (up to 128): the bytes up to a NUL,
// the limit or the first byte that can't be read. False when a byte before
// the end could not be read (what was read is in text).
bool read_game_text(std::uintptr_t address, std::size_t max_length, std::string& text);

// Piece index of a skeleton (pose object); 0 when it can't be read.
std::uintptr_t piece_address(std::uintptr_t pose_object, std::size_t index);
// The piece's bone count; false when it can't be read.
bool read_piece_bone_count(std::uintptr_t piece, std::uint16_t& count);
// The piece's bone records; 0 when the pointer can't be read.
std::uintptr_t piece_bone_array(std::uintptr_t piece);
constexpr std::uintptr_t bone_record_address(std::uintptr_t bone_array, std::size_t bone) {
    return bone_array + kBoneRecordSize * bone;
}

// A skeleton in game memory: the pose object with the piece count and bone
// count read from it.
class GameSkeletonPieces final : public SkeletonPieces {
  public:
    GameSkeletonPieces(std::uintptr_t pose_object, std::size_t piece_count,
                       std::uint32_t bone_count)
        : pose_object_(pose_object), piece_count_(piece_count), bone_count_(bone_count) {}

    std::size_t piece_count() const override { return piece_count_; }
    std::uint32_t bone_count() const override { return bone_count_; }
    std::optional<std::uint32_t> piece_bones(std::size_t piece) override;
    bool bones_readable(std::size_t piece) override;
    std::string bone_name(std::size_t piece, std::uint32_t bone) override;
    std::string model_name(std::size_t piece) override;

  private:
    std::uintptr_t pose_object_;
    std::size_t piece_count_;
    std::uint32_t bone_count_;
};

} // namespace ampleform
