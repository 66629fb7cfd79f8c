/*
 * Finds the face blocks by walking the game's detail table through guarded reads. Each slot leads
 * through its entry to a block, whose first bytes tell which face it is; find_face_items turns the
 * recognised blocks into items and carries over what is known of earlier writes. The table's
 * address and count are read anew at each call of read_detail_table.
 */
#include "faces/face_items.h"

#include "faces/face_data.h"
#include "faces/face_mark.h"
#include "game/binding.h"
#include "game/guarded_memory.h"
#include "game/layout.h"
#include "game/offsets.h"

#include <algorithm>

namespace ampleform {
namespace {

// Bounds the walk, as a count read from the game decides how many slots are visited.
constexpr std::uint32_t kMostDetailSlots = 20000;

// The first 40 bytes of a block: its header and first vertex.
struct BlockStart {
    std::uint32_t kind;
    // Fills the gap between kind and mark: 28 - 4 = 24 bytes, which puts mark at 28 and
    // first_vertex at 32.
    std::uint8_t unread[kFaceMarkField - sizeof(std::uint32_t)];
    std::uint32_t mark;
    std::uint64_t first_vertex;
};
static_assert(offsetof(BlockStart, mark) == kFaceMarkField &&
              offsetof(BlockStart, first_vertex) == kFaceVerticesField);

} // namespace

std::optional<DetailTable> read_detail_table() {
    DetailTable table;
    if (!read_pointer(game_address(kFaceDetailTable), table.entries) ||
        !read_value(game_address(kFaceDetailCount), table.count) || table.count == 0 ||
        table.count > kMostDetailSlots)
        return std::nullopt;
    return table;
}

std::uintptr_t face_data_in(const DetailTable& table, std::uint32_t slot) {
    std::uintptr_t entry = 0;
    std::uintptr_t data = 0;
    // Two steps: slot 3 has its entry's pointer at entries + 24, and the entry holds the pointer
    // to the data.
    if (read_pointer(table.entries + sizeof(std::uintptr_t) * slot, entry))
        read_pointer(entry + kFaceDetailDataField, data);
    return data;
}

std::optional<BlockFace> face_of_block(std::uintptr_t data, const FaceTable& faces) {
    BlockStart start;
    if (!read_value(data, start) || start.kind != kPackedFaceKind)
        return std::nullopt;
    // The first vertex can name only an unmarked face, since shaping may have moved it; a marked
    // block is known by its mark alone.
    if (start.mark == kUnmarked) {
        if (const auto face = faces.face_of_first_vertex(start.first_vertex))
            return BlockFace{*face, false};
        return std::nullopt;
    }
    if (const auto face = face_of_our_mark(start.mark))
        return BlockFace{*face, true};
    return std::nullopt;
}

std::vector<FaceItem> find_face_items(const DetailTable& table, const FaceTable& faces,
                                      const std::vector<FaceItem>& old) {
    std::vector<FaceItem> items;
    for (std::uint32_t slot = 0; slot < table.count; ++slot) {
        const std::uintptr_t data = face_data_in(table, slot);
        if (data == 0)
            continue;
        const auto found = face_of_block(data, faces);
        if (!found)
            continue;
        FaceItem item{slot, data, found->face, found->ours ? kAmountsNotKnown : kNoAmounts,
                      found->ours};
        // Slot, address and mark must all agree. A marked block that turns up at another address
        // keeps kAmountsNotKnown, because nothing recorded is sure to describe it.
        const auto same = std::ranges::find_if(old, [&](const FaceItem& before) {
            return before.slot == slot && before.data == data && before.ours == found->ours;
        });
        if (found->ours && same != old.end())
            item.written = same->written;
        items.push_back(item);
    }
    return items;
}

} // namespace ampleform
