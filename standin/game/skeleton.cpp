/*
 * Lays out a skeleton's pieces, bone records and model records in game memory, so that code which
 * follows raw pointers finds them. set_pieces builds each piece through build_piece, then enters
 * it in the pose object's list and adds up the bones. The views it returns point to that same
 * memory.
 */
#include "skeleton.h"

#include "game_hash.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace standin {
namespace {

constexpr std::size_t kRecordAlign = 128;

std::byte* text_copy(GameHeap& heap, const std::string& text) {
    std::byte* copy = heap.allocate(text.size() + 1);
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The piece, behind its model record when it has a model.
PieceView piece_memory(GameHeap& heap, bool with_record) {
    if (!with_record) {
        return {heap.allocate(kPieceSize), nullptr, nullptr};
    }
    // The spare 128 bytes leave room to round the start up: 0x1010 becomes 0x1080. The record's
    // 0x100 bytes are a multiple of 128, so the piece behind it is aligned too.
    std::byte* block = heap.allocate(kRecordAlign + kModelRecordSize + kPieceSize);
    const auto aligned = (reinterpret_cast<std::uintptr_t>(block) + kRecordAlign - 1) &
                         ~std::uintptr_t{kRecordAlign - 1};
    auto* record = reinterpret_cast<std::byte*>(aligned);
    return {record + kModelRecordSize, nullptr, record};
}

PieceView build_piece(GameHeap& heap, const PieceSetup& setup) {
    PieceView view = piece_memory(heap, !setup.model.empty());
    view.bones = heap.allocate(kBoneSize * setup.bones.size());
    for (std::size_t i = 0; i < setup.bones.size(); ++i) {
        const BoneSetup& bone = setup.bones[i];
        std::byte* record = view.bones + kBoneSize * i;
        put(record + kBoneRotationField, bone.rotation);
        put(record + kBoneTranslationField, bone.translation);
        // The hash is stored even when the name is unreadable, so a search by hash still finds the
        // bone.
        put(record + kBoneHashField, game_hash(bone.name));
        put(record + kBoneScaleField, bone.scale);
        put(record + kBoneNamePointerField,
            bone.name_readable ? text_copy(heap, bone.name) : heap.unmapped_page());
    }
    put(view.piece + kPieceBonesField, view.bones);
    put(view.piece + kPieceBoneCountField, static_cast<std::uint16_t>(setup.bones.size()));
    if (view.model_record != nullptr) {
        std::byte* self = view.model_record + kModelRecordSelfField;
        put(self, view.model_record);
        // The text lies after the piece, so no word in front of it looks like the record.
        put(self + kModelTextDistance, text_copy(heap, setup.model + kModelTextEnding));
    }
    return view;
}

} // namespace

std::byte* build_pose_object(GameHeap& heap) {
    return heap.allocate(kPoseObjectSize);
}

std::vector<PieceView> set_pieces(GameHeap& heap, std::byte* pose_object,
                                  const std::vector<PieceSetup>& pieces) {
    // 48 pointers from 0x18 end at 0x198, well before the bone total at 0x1D4.
    if (pieces.size() > kMostPieces) {
        throw std::invalid_argument("a skeleton has at most 48 pieces");
    }
    std::vector<PieceView> views;
    std::uint32_t bones = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        views.push_back(build_piece(heap, pieces[i]));
        put(pose_object + kPieceListField + 8 * i, views.back().piece);
        bones += static_cast<std::uint32_t>(pieces[i].bones.size());
    }
    // List entries past the new count keep their old pointers, so readers must stop at the count.
    put(pose_object + kPieceCountField, static_cast<std::uint32_t>(pieces.size()));
    put(pose_object + kBoneTotalField, bones);
    return views;
}

} // namespace standin
