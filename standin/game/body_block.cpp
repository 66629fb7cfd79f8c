/*
 * Lays out body control blocks in heap memory, clones them and finds a float's place in them. Each
 * table entry carries the index of its value, so a lookup goes from id and tag to the index and
 * from there into the value array. A copy shares the table but has its own values, so a write
 * through a slot of one block leaves the other's values alone.
 */
#include "body_block.h"

#include <cstring>
#include <limits>

namespace standin {
namespace {

constexpr std::size_t kBlockSize = 0x70;
constexpr std::uint16_t kUnreadEntryBytes = 0x5AA5; // what the game keeps there
constexpr std::size_t kEntryUnreadField = 8;

} // namespace

std::byte* build_body_block(GameHeap& heap, std::span<const ControlEntry> entries) {
    const auto count = static_cast<std::uint32_t>(entries.size());
    std::byte* block = heap.allocate(kBlockSize);
    std::byte* table = heap.allocate(kControlEntrySize * count);
    // One float more than there are entries: indices run from 1 to count, and slot 0 holds a NaN
    // that no entry points to.
    std::byte* values = heap.allocate(sizeof(float) * (count + 1));
    put(values, std::numeric_limits<float>::quiet_NaN());
    for (std::uint32_t i = 0; i < count; ++i) {
        // Three entries get the indices 3, 2 and 1, so code that takes the position for the index
        // reads another value or the NaN.
        const auto index = static_cast<std::uint16_t>(count - i);
        std::byte* entry = table + kControlEntrySize * i;
        put(entry, entries[i].id);
        put(entry + kEntryTagField, entries[i].tag);
        put(entry + kEntryUnreadField, kUnreadEntryBytes);
        put(entry + kEntryIndexField, index);
        put(values + sizeof(float) * index, entries[i].value);
    }
    put(block + kControlTableField, table);
    put(block + kControlCountField, count);
    put(block + kValueArrayField, values);
    return block;
}

std::byte* copy_body_block(GameHeap& heap, const std::byte* block) {
    const auto count = get<std::uint32_t>(block + kControlCountField);
    // Slot 0 counts here too, or the last slot, which belongs to the first entry, would be cut
    // off.
    const std::size_t values_size = sizeof(float) * (count + 1);
    std::byte* copy = heap.allocate(kBlockSize);
    std::byte* values = heap.allocate(values_size);
    std::memcpy(values, get<const std::byte*>(block + kValueArrayField), values_size);
    put(copy + kControlTableField, get<const std::byte*>(block + kControlTableField));
    put(copy + kControlCountField, count);
    put(copy + kValueArrayField, values);
    return copy;
}

float* float_value_slot(const std::byte* block, std::uint32_t id) {
    const auto* table = get<const std::byte*>(block + kControlTableField);
    const auto count = get<std::uint32_t>(block + kControlCountField);
    auto* values = get<std::byte*>(block + kValueArrayField);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::byte* entry = table + kControlEntrySize * i;
        // An entry with the id but another tag is passed over and the search goes on; among equal
        // float entries the first wins.
        if (get<std::uint32_t>(entry) == id &&
            get<std::uint32_t>(entry + kEntryTagField) == kFloatControlTag) {
            const auto index = get<std::uint16_t>(entry + kEntryIndexField);
            return reinterpret_cast<float*>(values + sizeof(float) * index);
        }
    }
    return nullptr;
}

} // namespace standin
