// How the game reaches a ped's body control block from its entity: component
// slot tables on entity objects (a row of slot bytes per component type, the
// first one not empty naming the component's pointer), a first component that
// leads to a second object, a second component that leads to a block table (a
// slot byte per block type, naming the block's pointer). The three types are
// bytes in the game's data.
#pragma once

#include "game_heap.h"
#include "game_image.h"

#include <cstddef>
#include <cstdint>

namespace standin {

inline constexpr std::uint64_t kFirstStepTypeOffset = 0xABC3B18;
inline constexpr std::uint64_t kSecondStepTypeOffset = 0x99A9FE8;
inline constexpr std::uint64_t kBlockSlotTypeOffset = 0xA95DF30;

// An entity object: the row of slot bytes of component type t at
// kComponentSlotsField + kSlotsPerType * t, and the component pointer of slot
// s at kComponentPointersField + 8 * s.
inline constexpr std::size_t kComponentSlotsField = 0x18;
inline constexpr std::size_t kSlotsPerType = 6;
inline constexpr std::uint8_t kEmptyComponentSlot = 0x1E;
inline constexpr std::size_t kComponentPointersField = 0xA0;
// The first component's pointer to the second object, and the second
// component's pointer to the block table.
inline constexpr std::size_t kSecondObjectField = 8;
inline constexpr std::size_t kBlockTableField = 0x18;
// The block table: the slot byte of block type t at kBlockSlotsField + t, the
// block pointer of slot s at kBlockPointersField + 8 * s.
inline constexpr std::size_t kBlockPointersField = 0x10;
inline constexpr std::size_t kBlockSlotsField = 0xC0;
inline constexpr std::uint8_t kNoBlock = 0xFF;

// The objects from a ped's entity to its body control block.
struct EntityChain {
    std::byte* entity = nullptr;
    std::byte* first_component = nullptr;
    std::byte* second_object = nullptr;
    std::byte* second_component = nullptr;
    std::byte* block_table = nullptr;
    std::byte* block = nullptr;
};

// The pointers along the chain, in the order they are followed.
enum class ChainLink {
    first_component,
    second_object,
    second_component,
    block_table,
    block,
    control_table,
    value_array,
};

// Writes the three type bytes into the game's data.
void write_chain_types(GameImage& image);
EntityChain build_entity_chain(GameHeap& heap, std::byte* block);

// The field holding the pointer the link follows.
std::byte* link_field(const EntityChain& chain, ChainLink link);
// The entity's six slot bytes of the first component type.
std::byte* first_component_slots(const EntityChain& chain);
// The block table's slot byte of the block.
std::byte* block_slot(const EntityChain& chain);

} // namespace standin
