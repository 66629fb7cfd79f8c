/*
 * Sets up one registry's index, record and data tables in game memory, points the image's registry
 * fields at them, and then enters and removes entities. A lookup goes from the entity value to its
 * index row, to a record number, to the record holding the entity.
 */
#include "entity_registry.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace standin {
namespace {

constexpr std::uint32_t kIndexMask = 0x1FFFF;
constexpr std::size_t kDataEntrySize = 16; // base, step
constexpr std::size_t kDataEntries = 8;

} // namespace

EntityRegistry::EntityRegistry(GameImage& image, GameHeap& heap, std::uint32_t kind)
    : index_table_(reinterpret_cast<std::uint16_t*>(
          heap.allocate(sizeof(std::uint16_t) * kStride * (kIndexMask + 1)))),
      records_(heap.allocate(kRecordStep * kRecords)) {
    std::fill_n(index_table_, kStride * (kIndexMask + 1), kNoRecord);
    std::byte* data = heap.allocate(kDataEntrySize * kDataEntries);
    put(data + kDataEntrySize * kSlot, records_);
    put(data + kDataEntrySize * kSlot + 8, std::uint64_t{kRecordStep});
    const std::uint64_t at = kRegistrySize * kind;
    image.write_value(kRegistryStrideOffset + at, kStride);
    image.write_value(kRegistryIndexOffset + at, index_table_);
    image.write_value(kRegistryDataOffset + at, data);
    image.write_value(kRegistrySlotOffset + at, kSlot);
}

// Drops the kind bits: 0x40005 and 0x5 both give index 5, element 5 * 4 + 2 = 22.
std::uint16_t* EntityRegistry::index_of(std::uint32_t value) const {
    return index_table_ + std::size_t{value & kIndexMask} * kStride + kSlot;
}

void EntityRegistry::enter(std::uint32_t value, std::byte* entity) {
    std::lock_guard lock(mutex_);
    // used_ never goes down, so removed entities still count toward the 1024.
    if (used_ == kRecords) {
        throw std::length_error("the registry is full");
    }
    const auto record = static_cast<std::uint16_t>(used_++);
    put(records_ + kRecordStep * record + kRecordEntityField, entity);
    // Stored after the record is written, so a reader that acquires the number also sees the
    // entity.
    std::atomic_ref(*index_of(value)).store(record, std::memory_order_release);
}

void EntityRegistry::remove(std::uint32_t value) {
    std::atomic_ref(*index_of(value)).store(kNoRecord, std::memory_order_release);
}

} // namespace standin
