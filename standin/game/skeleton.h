// A ped's skeleton as the game keeps it: the pose object, which lists the
// skeleton's pieces (the body's, then one or more of each garment's model)
// with their bone records, and in front of each garment piece the game's
// record of its model, which names the model.
#pragma once

#include "game_heap.h"
#include "outfit.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace standin {

// The pose object.
inline constexpr std::size_t kPoseObjectSize = 0x200;
inline constexpr std::size_t kPieceCountField = 0x14; // u32
inline constexpr std::size_t kPieceListField = 0x18;  // 64-bit piece pointers
inline constexpr std::size_t kMostPieces = 48;
inline constexpr std::size_t kBoneTotalField = 0x1D4; // u32: the bones of all pieces
// A piece.
inline constexpr std::size_t kPieceSize = 0x80;
inline constexpr std::size_t kPieceBonesField = 0x28;     // 64-bit pointer to its bone records
inline constexpr std::size_t kPieceBoneCountField = 0x6C; // u16
// A bone record.
inline constexpr std::size_t kBoneSize = 80;
inline constexpr std::size_t kBoneRotationField = 0;     // 4 x f32
inline constexpr std::size_t kBoneTranslationField = 16; // 3 x f32
inline constexpr std::size_t kBoneHashField = 0x1C;      // u32: game_hash of the name
inline constexpr std::size_t kBoneScaleField = 32;       // 3 x f32
inline constexpr std::size_t kBoneNamePointerField = 0x30;
// The model record in front of a garment piece: it starts a multiple of 128
// bytes before the piece; its word at kModelRecordSelfField points to its
// start, and the word kModelTextDistance bytes past that one points to its
// text, the model name followed by kModelTextEnding.
inline constexpr std::size_t kModelRecordSize = 0x100;
inline constexpr std::size_t kModelRecordSelfField = 8;
inline constexpr std::size_t kModelTextDistance = 144;
inline constexpr const char* kModelTextEnding = ".#dr";

struct PieceView {
    std::byte* piece;
    std::byte* bones;
    std::byte* model_record; // null for a piece without a model
};

// A pose object with no pieces.
std::byte* build_pose_object(GameHeap& heap);
// Gives the pose object new pieces (those before stay in memory) and returns them.
std::vector<PieceView> set_pieces(GameHeap& heap, std::byte* pose_object,
                                  const std::vector<PieceSetup>& pieces);

} // namespace standin
