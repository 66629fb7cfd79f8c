// Which garments a ped wears, from the pieces of its skeleton (each garment's
// model brings bones whose names tell top, bottoms or bra) and the items the
// game lists as worn (whose categories tell the other garments worn over or
// under them). The walk reads through a SkeletonPieces: game memory on the
// Windows side, tables in tests.
#pragma once

#include "clothes/garment_slot.h"
#include "clothes/garment_store.h"
#include "clothes/worn_garments.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ampleform {

// A skeleton's pieces as recognition reads them.
class SkeletonPieces {
  public:
    virtual ~SkeletonPieces() = default;
    virtual std::size_t piece_count() const = 0;
    // The skeleton's bones over all pieces.
    virtual std::uint32_t bone_count() const = 0;
    // The bone count of the piece; none when the piece or its count can't be
    // read, which ends the walk.
    virtual std::optional<std::uint32_t> piece_bones(std::size_t piece) = 0;
    virtual bool bones_readable(std::size_t piece) = 0;
    // The name of a bone of the piece, at most 31 characters; empty when it
    // can't be read.
    virtual std::string bone_name(std::size_t piece, std::uint32_t bone) = 0;
    // The model name of the garment the piece belongs to; empty when not found.
    virtual std::string model_name(std::size_t piece) = 0;
};

// The slot of a garment's bone: a name that begins with "gm_" followed by
// "bra_", "srfl_" or one of L, U, l, u with "0", a digit and "_" (any case
// for the letters). Bra bones are the bra's, L and l the bottoms', the rest
// the top's. None for any other name.
std::optional<GarmentSlot> garment_bone_slot(std::string_view bone_name);

// The garments of one ped, built afresh: the skeleton's pieces name the slot
// garments, the worn items of their categories are learnt as seen items, and
// the other items seen before raise the slot's sizes.
WornGarments recognise_garments(SkeletonPieces& skeleton, std::span<const WornItem> items,
                                GarmentStore& store);

} // namespace ampleform
