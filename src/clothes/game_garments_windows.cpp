/*
 * Reads run from the ped or the pose object through chains of pointers, and a link that can't be
 * read ends the chain with an empty, zero or false result. worn_items finds the ped's registry
 * entry with clothes_entry and then walks blocks of item slots. GameSkeletonPieces keeps only the
 * pose object and the two counts it was built with; its other methods look the piece up again at
 * each call and hold no address between calls.
 */
#include "clothes/game_garments.h"

#include "clothes/model_name.h"
#include "game/binding.h"
#include "game/guarded_memory.h"
#include "game/offsets.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ampleform {
namespace {

// A name read for recognising a piece is cut to this length.
constexpr std::size_t kBoneNameLimit = 31;

// The ped's entry of the clothes registry; 0 when it has none.
std::uintptr_t clothes_entry(std::uintptr_t ped) {
    // The key carries both a kind and an index. Only a key of the ped kind goes on, since its
    // index is then used to address the table.
    std::uint32_t key = 0;
    if (!read_value(ped + kPedEntityKeyField, key) || (key & kEntityKindMask) != kPedEntityKind)
        return 0;
    std::uint32_t stride = 0;
    std::uintptr_t index_table = 0, registry = 0;
    if (!read_value(game_address(kClothesRegistryStride), stride) ||
        !read_pointer(game_address(kClothesRegistryIndex), index_table) ||
        !read_pointer(game_address(kClothesRegistryEntries), registry))
        return 0;
    // The index is widened to 64 bits before it is multiplied, so that index times stride isn't
    // cut to 32 bits. The table's elements are two bytes each: column 10 lies 20 bytes in.
    const std::uint64_t column =
        std::uint64_t{key & kEntityIndexMask} * stride + kClothesIndexColumn;
    std::uint16_t entry_index = 0;
    std::uint64_t entries = 0, entry_size = 0;
    // The order matters: the index is read first, then compared with the "no entry" mark, and only
    // a real index reaches the address sum below.
    if (!read_value(index_table + sizeof entry_index * column, entry_index) ||
        entry_index == kNoClothesEntry ||
        !read_value(registry + kClothesEntriesStartField, entries) ||
        !read_value(registry + kClothesEntrySizeField, entry_size))
        return 0;
    return static_cast<std::uintptr_t>(entries + entry_index * entry_size);
}

} // namespace

std::vector<WornItem> worn_items(std::uintptr_t ped) {
    std::vector<WornItem> items;
    const std::uintptr_t entry = clothes_entry(ped);
    std::uint32_t count = 0;
    // A count above the limit is refused as a whole, not cut down to it, so no item is taken from
    // such an entry.
    if (entry == 0 || !read_value(entry + kClothesItemCountField, count) || count < 1 ||
        count > kMostClothesItems)
        return items;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uintptr_t block = 0, record = 0;
        std::uint64_t word = 0;
        // Items lie in blocks reached through a table of pointers. If a block held 8 items, item
        // 19 would be slot 3 of block 2.
        const std::uintptr_t block_field =
            entry + kClothesItemBlocksField + sizeof block * (i / kClothesItemsPerBlock);
        if (!read_pointer(block_field, block) ||
            !read_pointer(block + kClothesItemSlotSize * (i % kClothesItemsPerBlock), record) ||
            !read_value(record + kClothesItemField, word))
            break;
        // One 64-bit word holds both numbers, the low half first: 0x0000000500000007 gives 7 and
        // 5.
        items.push_back({static_cast<std::uint32_t>(word), static_cast<std::uint32_t>(word >> 32)});
    }
    return items;
}

bool read_game_text(std::uintptr_t address, std::size_t max_length, std::string& text) {
    text.clear();
    std::array<char, 128> bytes{};
    const std::size_t length = std::min(max_length, bytes.size());
    // Most texts read whole; one that ends near an unreadable page goes byte by byte.
    if (address > kLowestPointer && safe_read(address, bytes.data(), length)) {
        // Without a NUL, find returns the end of the range, so the text is then exactly length
        // characters long.
        text.assign(bytes.data(), std::find(bytes.data(), bytes.data() + length, '\0'));
        return true;
    }
    for (std::size_t i = 0; i < length; ++i) {
        char c = 0;
        if (!read_value(address + i, c))
            return false;
        if (c == '\0')
            break;
        text += c;
    }
    return true;
}

std::string model_name_near(std::uintptr_t piece) {
    std::array<std::byte, kOwnerWindowSize> window{};
    const std::uintptr_t start = piece - kOwnerWindowBefore;
    // The window is read block by block so that an unreadable block loses only its own bytes,
    // which are zeroed. Its size has to be a multiple of the block size, as each step writes a
    // whole block.
    for (std::size_t at = 0; at < window.size(); at += kOwnerWindowBlock) {
        std::byte* block = window.data() + at;
        if (start + at <= kLowestPointer || !safe_read(start + at, block, kOwnerWindowBlock))
            std::memset(block, 0, kOwnerWindowBlock);
    }
    return model_name_in(window, piece, [](std::uintptr_t address) {
        std::string text;
        read_game_text(address, kModelTextLimit, text);
        return text;
    });
}

// The index isn't checked here, so callers keep it below the piece count.
std::uintptr_t piece_address(std::uintptr_t pose_object, std::size_t index) {
    std::uintptr_t piece = 0;
    read_pointer(pose_object + kSkeletonPiecesField + sizeof piece * index, piece);
    return piece;
}

bool read_piece_bone_count(std::uintptr_t piece, std::uint16_t& count) {
    return read_value(piece + kPieceBoneCountField, count);
}

std::uintptr_t piece_bone_array(std::uintptr_t piece) {
    std::uintptr_t bones = 0;
    read_pointer(piece + kPieceBoneArrayField, bones);
    return bones;
}

// A count of 0 is a valid answer and the walk goes on after it; only an empty optional stops it.
std::optional<std::uint32_t> GameSkeletonPieces::piece_bones(std::size_t piece) {
    std::uint16_t count = 0;
    const std::uintptr_t address = piece_address(pose_object_, piece);
    if (address == 0 || !read_piece_bone_count(address, count))
        return std::nullopt;
    return count;
}

bool GameSkeletonPieces::bones_readable(std::size_t piece) {
    return piece_bone_array(piece_address(pose_object_, piece)) != 0;
}

// A failed pointer gives an empty name, but a name that breaks off at an unreadable byte keeps the
// part before it.
std::string GameSkeletonPieces::bone_name(std::size_t piece, std::uint32_t bone) {
    const std::uintptr_t array = piece_bone_array(piece_address(pose_object_, piece));
    std::uintptr_t name = 0;
    std::string text;
    if (array != 0 && read_pointer(bone_record_address(array, bone) + kBoneNameField, name))
        read_game_text(name, kBoneNameLimit, text);
    return text;
}

std::string GameSkeletonPieces::model_name(std::size_t piece) {
    const std::uintptr_t address = piece_address(pose_object_, piece);
    return address != 0 ? model_name_near(address) : std::string();
}

} // namespace ampleform
