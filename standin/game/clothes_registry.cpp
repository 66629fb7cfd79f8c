/*
 * Keeps what each ped wears in heap tables that are reached through three values in the game
 * image. A reader goes from the key's row to an entry, then to a block, a slot and the item's
 * record. set_items builds an outfit in the next entry and only then stores its index in the row;
 * the mutex orders writers among themselves, while index_of and entry take no lock.
 */
#include "clothes_registry.h"

#include "game_hash.h"

#include <atomic>
#include <stdexcept>

namespace standin {

ClothesRegistry::ClothesRegistry(GameImage& image, GameHeap& heap)
    : heap_(heap), index_table_(reinterpret_cast<std::uint16_t*>(
                       heap.allocate(sizeof(std::uint16_t) * kRowLength * (kKeyRowMask + 1)))),
      registry_(heap.allocate(128)), entries_(heap.allocate(kEntrySize * kEntryCount)) {
    // Every row must say "no entry" before the image points to the table, since 0 is a valid entry
    // index.
    std::fill_n(index_table_, kRowLength * (kKeyRowMask + 1), kNoEntry);
    put(registry_ + kEntriesField, entries_);
    put(registry_ + kEntrySizeField, std::uint64_t{kEntrySize});
    image.write_value(kClothesRowLengthOffset, kRowLength);
    image.write_value(kClothesIndexOffset, index_table_);
    image.write_value(kClothesRegistryOffset, registry_);
}

// Only the low 17 bits pick the row, so keys that differ above them share it.
std::uint16_t* ClothesRegistry::index_of(std::uint32_t entity_key) const {
    return index_table_ + std::size_t{entity_key & kKeyRowMask} * kRowLength + kClothesColumn;
}

void ClothesRegistry::set_items(std::uint32_t entity_key, const std::vector<ItemSetup>& items) {
    if (items.size() > kMostItems) {
        throw std::invalid_argument("at most 256 items are worn");
    }
    std::lock_guard lock(mutex_);
    std::uint16_t index = kNoEntry;
    if (!items.empty()) {
        index = next_entry_;
        // Wraps from 255 to 0, so an index never reaches kNoEntry.
        next_entry_ = static_cast<std::uint16_t>((next_entry_ + 1) % kEntryCount);
        std::byte* filled = entry(index);
        std::byte* block = nullptr;
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Item 4 goes to block 1, slot 1, 40 bytes into that block.
            if (i % kSlotsPerBlock == 0) {
                block = heap_.allocate(kSlotSize * kSlotsPerBlock);
                put(filled + kBlocksField + 8 * (i / kSlotsPerBlock), block);
            }
            std::byte* record = heap_.allocate(kItemWordField + 8);
            const std::uint64_t word = items[i].id | std::uint64_t{game_hash(items[i].category)}
                                                         << 32;
            put(record + kItemWordField, word);
            put(block + kSlotSize * (i % kSlotsPerBlock), record);
        }
        put(filled + kItemCountField, static_cast<std::uint32_t>(items.size()));
    }
    // Must stay last: the release store lets a reader that acquires the index see the finished
    // entry behind it.
    std::atomic_ref(*index_of(entity_key)).store(index, std::memory_order_release);
}

} // namespace standin
