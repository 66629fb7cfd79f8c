// How the game reaches a ped's body control block from its entity: component
// slot tables on entity objects (six slot bytes per component type at
// +0x18 + 6·type, 0x1E for an empty slot; component pointers at +0xA0 + 8·slot),
// a first component whose +8 leads to a second object, a second component whose
// +0x18 leads to a block table (slot byte at +0xC0 + type, blocks at +0x10 +
// 8·slot). The three types are bytes in the game's data.
#pragma once

#include "game_heap.h"
#include "game_image.h"

#include <cstddef>
#include <cstdint>

namespace standin {

inline constexpr std::uint64_t kFirstStepTypeOffset = 0xABC3B18;
inline constexpr std::uint64_t kSecondStepTypeOffset = 0x99A9FE8;
inline constexpr std::uint64_t kBlockSlotTypeOffset = 0xA95DF30;

inline constexpr std::uint8_t kEmptyComponentSlot = 0x1E;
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
