/*
 * Gives the stall fallback its access to the game. GameStall passes each call on to the guarded
 * readers and writers, and stall_fallback_due runs the one g_fallback through it at the current
 * tick count. To find a body block, the ped's entity value is read, followed through the registry
 * tables to an entity, and that entity's block is looked up.
 */
#include "peds/stall_game.h"

#include "game/binding.h"
#include "game/guarded_memory.h"
#include "game/layout.h"
#include "game/natives.h"
#include "game/offsets.h"
#include "peds/body_controls.h"
#include "peds/game_peds.h"
#include "platform/system.h"

namespace ampleform {
namespace {

class GameStall final : public StallGame {
  public:
    std::optional<PedPoolHeader> ped_pool() override { return read_ped_pool(); }
    std::optional<std::uint64_t> ped_kind(std::uintptr_t address) override {
        return read_ped_kind(address);
    }
    std::uintptr_t model_pointer(std::uintptr_t ped) override {
        // The namespace is needed: the plain name would find this member, which would then call
        // itself without end.
        return ampleform::model_pointer(ped);
    }
    bool usable() override { return bind_state() == BindState::bound && !fault_flag(); }
    bool in_game_image(std::uint64_t address) override {
        // The image's end address itself is outside.
        return address >= game_base() && address < game_address(kImageEnd);
    }
    std::uintptr_t body_block_from_tables(std::uintptr_t ped) override {
        std::uint32_t value = 0;
        if (!ampleform::read_value(ped + kPedEntityKeyField, value) || value == 0)
            return 0;
        return body_block_of_entity(lookup_entity_in_tables(value));
    }
    bool read_controls(std::uintptr_t block, NumberedControls& controls) override {
        return read_numbered_controls(block, controls);
    }
    std::optional<float> read_value(std::uintptr_t address) override {
        float value = 0;
        if (!ampleform::read_value(address, value))
            return std::nullopt;
        return value;
    }
    bool write_value(std::uintptr_t address, float value) override {
        return ampleform::write_value(address, value);
    }
};

// Made as the library loads: no game thread waits for it.
StallFallback g_fallback;

} // namespace

StallFallback& stall_fallback() {
    return g_fallback;
}

void stall_fallback_due() {
    GameStall game;
    g_fallback.run_if_due(platform::tick_count_ms(), game);
}

std::uintptr_t lookup_entity_in_tables(std::uint32_t value) {
    // A byte offset: the kind bits pick a registry, and the same offset is added to the address of
    // each registry field below.
    const std::size_t registry =
        kEntityRegistrySize * ((value >> kEntityKindShift) & kEntityRegistryMask);
    std::uint32_t stride = 0;
    std::uint8_t slot = 0;
    std::uintptr_t index_table = 0, data = 0;
    if (!read_value(game_address(kEntityRegistryStride) + registry, stride) || stride == 0 ||
        !read_value(game_address(kEntityRegistrySlot) + registry, slot) ||
        slot == kNoRegistrySlot ||
        !read_pointer(game_address(kEntityRegistryIndex) + registry, index_table))
        return 0;
    // Widened to 64 bits before multiplying, so a large index times the stride does not overflow.
    // Index 5, stride 3 and slot 1 give column 16, which is 32 bytes into the table of 16-bit
    // records.
    const std::uint64_t column = std::uint64_t{value & kEntityIndexMask} * stride + slot;
    std::uint16_t record = 0;
    if (!read_value(index_table + sizeof record * column, record) || record == kNoRegistryEntry ||
        !read_pointer(game_address(kEntityRegistryData) + registry, data))
        return 0;
    std::uintptr_t base = 0;
    std::uint64_t step = 0;
    // The slot also picks the data entry, which holds a base pointer followed by a 64-bit step.
    // Record 4 with step 64 lies 256 bytes past the base.
    const std::uintptr_t entry = data + kRegistryDataEntrySize * slot;
    if (!read_pointer(entry, base) || !read_value(entry + sizeof base, step))
        return 0;
    std::uintptr_t entity = 0;
    // The result needs no test: entity starts at 0, which is what callers take as not found.
    read_pointer(base + record * step + kRegistryRecordEntityField, entity);
    return entity;
}

} // namespace ampleform
