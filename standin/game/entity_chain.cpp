/*
 * Builds in game memory the chain of objects that leads from an entity to a given block, and gives
 * callers the addresses of the pointers and slot bytes along it. build_entity_chain works
 * backwards from the block, so each object exists before the one that points to it. The builder,
 * the type bytes written to the image and the accessors share the same constants, so they agree on
 * where each link lies.
 */
#include "entity_chain.h"

#include "body_block.h"

#include <cstring>

namespace standin {
namespace {

constexpr std::uint8_t kFirstStepType = 0x0C;
constexpr std::uint8_t kSecondStepType = 0x05;
constexpr std::uint8_t kBlockSlotType = 0x0D;

// The slots in use: the first step's type has its first slot empty, so its
// component is in the second one.
constexpr std::uint8_t kFirstComponentSlot = 0x11;
constexpr std::uint8_t kSecondComponentSlot = 0x03;
constexpr std::uint8_t kBlockSlot = 0x07;

// Slots run from 0 to 0x1D; the next number, 0x1E, is kEmptyComponentSlot and so names no pointer.
constexpr std::size_t kComponentCount = 0x1E;
constexpr std::size_t kEntitySize = kComponentPointersField + 8 * kComponentCount;
// (0xA0 - 0x18) / 6 gives 22 whole rows, so types 0 to 21 fit.
constexpr std::size_t kTypeCount = (kComponentPointersField - kComponentSlotsField) / kSlotsPerType;
constexpr std::size_t kBlockTypeCount = 0x20;
constexpr std::size_t kBlockTableSize = kBlockSlotsField + kBlockTypeCount;

// An entity object with every slot empty but the one holding the component.
std::byte* entity_with(GameHeap& heap, std::uint8_t type, std::size_t position, std::uint8_t slot,
                       std::byte* component) {
    std::byte* entity = heap.allocate(kEntitySize);
    std::memset(entity + kComponentSlotsField, kEmptyComponentSlot, kSlotsPerType * kTypeCount);
    // For type 0x0C at position 1 the slot byte lands at 0x18 + 6 * 12 + 1 = 0x61, and slot 0x11
    // puts the pointer at 0xA0 + 8 * 0x11 = 0x128.
    put(entity + kComponentSlotsField + kSlotsPerType * type + position, slot);
    put(entity + kComponentPointersField + 8 * slot, component);
    return entity;
}

} // namespace

void write_chain_types(GameImage& image) {
    image.write_value(kFirstStepTypeOffset, kFirstStepType);
    image.write_value(kSecondStepTypeOffset, kSecondStepType);
    image.write_value(kBlockSlotTypeOffset, kBlockSlotType);
}

EntityChain build_entity_chain(GameHeap& heap, std::byte* block) {
    EntityChain chain;
    chain.block = block;
    chain.block_table = heap.allocate(kBlockTableSize);
    // Marks just the slot bytes, 0xC0 to 0xDF; the pointer area before them is left as allocated.
    std::memset(chain.block_table + kBlockSlotsField, kNoBlock, kBlockTableSize - kBlockSlotsField);
    put(chain.block_table + kBlockSlotsField + kBlockSlotType, kBlockSlot);
    put(chain.block_table + kBlockPointersField + 8 * kBlockSlot, block);

    chain.second_component = heap.allocate(kBlockTableField + 8);
    put(chain.second_component + kBlockTableField, chain.block_table);
    chain.second_object =
        entity_with(heap, kSecondStepType, 0, kSecondComponentSlot, chain.second_component);

    chain.first_component = heap.allocate(kSecondObjectField + 8);
    put(chain.first_component + kSecondObjectField, chain.second_object);
    chain.entity = entity_with(heap, kFirstStepType, 1, kFirstComponentSlot, chain.first_component);
    return chain;
}

std::byte* link_field(const EntityChain& chain, ChainLink link) {
    switch (link) {
    case ChainLink::first_component:
        return chain.entity + kComponentPointersField + 8 * kFirstComponentSlot;
    case ChainLink::second_object:
        return chain.first_component + kSecondObjectField;
    case ChainLink::second_component:
        return chain.second_object + kComponentPointersField + 8 * kSecondComponentSlot;
    case ChainLink::block_table:
        return chain.second_component + kBlockTableField;
    case ChainLink::block:
        return chain.block_table + kBlockPointersField + 8 * kBlockSlot;
    // This field and the next lie in the block the caller passed in, not in an object built here.
    case ChainLink::control_table:
        return chain.block + kControlTableField;
    case ChainLink::value_array:
        return chain.block + kValueArrayField;
    }
    // Reached only with a value outside ChainLink's enumerators.
    return nullptr;
}

std::byte* first_component_slots(const EntityChain& chain) {
    return chain.entity + kComponentSlotsField + kSlotsPerType * kFirstStepType;
}

std::byte* block_slot(const EntityChain& chain) {
    return chain.block_table + kBlockSlotsField + kBlockSlotType;
}

} // namespace standin
