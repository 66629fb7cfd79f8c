// The faces in the game's face detail table: which of its blocks are
// Jason's and Lucia's faces, found by the plug-in's mark or, in the game's
// own faces, by the first vertex faces.bin names. An item is one such block
// and what was last written into it.
#pragma once

#include "faces/face_shape.h"
#include "faces/face_table.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace ampleform {

struct FaceItem {
    std::uint32_t slot = 0; // in the detail table
    std::uintptr_t data = 0;
    FaceId face;
    FaceAmounts written = kNoAmounts;
    // The block carries our mark.
    bool ours = false;
};

// The game's face detail table: where its entries lie and how many.
struct DetailTable {
    std::uintptr_t entries = 0;
    std::uint32_t count = 0;
};

// None while the game has no table, or one of no count or an implausible one.
std::optional<DetailTable> read_detail_table();

// The face data of the table's slot; 0 for a slot without one.
std::uintptr_t face_data_in(const DetailTable& table, std::uint32_t slot);

// What a block is: a face of the table, and whether by our mark. None for
// data of another kind, another mark, or a face no record names.
struct BlockFace {
    FaceId face;
    bool ours = false;
};
std::optional<BlockFace> face_of_block(std::uintptr_t data, const FaceTable& faces);

// Every face block of the table, in slot order. A block of the game's own
// counts as written with no amounts; one of ours keeps what the old list
// wrote to it, or counts as written with amounts not known when the old list
// didn't have it as ours.
std::vector<FaceItem> find_face_items(const DetailTable& table, const FaceTable& faces,
                                      const std::vector<FaceItem>& old);

} // namespace ampleform
