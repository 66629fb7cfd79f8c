// The game's peds as the search and the shaping see them, in tables: a pool
// of slots at made-up addresses, each holding a ped (its kind, model and body
// block) or nothing, the memory after the readable slots faulting, each
// block's controls, the model the natives give for a character, and a setter
// that writes into the blocks and records its calls.
#pragma once

#include "peds/ped_game.h"

#include <cstdint>
#include <map>
#include <vector>

namespace ampleform::testing {

struct SetterCall {
    std::uintptr_t block;
    ControlId id;
    float value;
    bool operator==(const SetterCall&) const = default;
};

class FakePedGame final : public PedGame {
  public:
    static constexpr std::uint64_t kFirstSlot = 0x20000000;
    static constexpr std::uint32_t kSlotSize = 0x200;
    static constexpr std::uint64_t kHuman = 0x140001000;
    static constexpr std::uint64_t kAnimal = 0x140002000;

    struct Ped {
        std::uint64_t kind = kHuman;
        std::uintptr_t model = 0;
        std::uintptr_t block = 0;
    };

    std::uintptr_t slot(int index) const { return header.first_slot + header.slot_size * index; }

    // A ped of the kind in the slot, with a block of its own holding the controls.
    std::uintptr_t put_ped(int index, std::uintptr_t model, const ControlValues& controls,
                           std::uint64_t kind = kHuman) {
        const std::uintptr_t address = slot(index);
        const std::uintptr_t block = 0x70000000 + 0x1000 * blocks.size();
        blocks[block] = controls;
        peds[address] = {kind, model, block};
        return address;
    }
    // The game builds the ped's block anew, with the controls it holds now.
    std::uintptr_t move_block(std::uintptr_t ped) {
        const std::uintptr_t block = 0x70000000 + 0x1000 * blocks.size();
        blocks[block] = blocks.at(peds.at(ped).block);
        peds.at(ped).block = block;
        return block;
    }
    ControlValues& body(std::uintptr_t ped) { return blocks.at(peds.at(ped).block); }

    std::optional<PedPoolHeader> ped_pool() override {
        ++pool_reads;
        if (!pool_readable)
            return std::nullopt;
        return header;
    }
    std::optional<std::uint64_t> ped_kind(std::uintptr_t address) override {
        if (address >= slot(readable_slots))
            return std::nullopt;
        const auto ped = peds.find(address);
        return ped != peds.end() ? ped->second.kind : 0;
    }
    std::uintptr_t model_pointer(std::uintptr_t ped) override {
        const auto found = peds.find(ped);
        return found != peds.end() ? found->second.model : 0;
    }
    std::uintptr_t find_body_block(std::uintptr_t ped) override {
        const auto found = peds.find(ped);
        return found != peds.end() ? found->second.block : 0;
    }
    bool read_controls(std::uintptr_t block, ControlValues& values) override {
        const auto found = blocks.find(block);
        values = found != blocks.end() ? found->second : ControlValues{};
        return !values.empty();
    }
    std::uintptr_t character_model(Character character) override {
        ++model_queries;
        return character_models[character];
    }
    const ControlSetter& control_setter() override { return setter_; }

    PedPoolHeader header{kFirstSlot, kSlotSize};
    bool pool_readable = true;
    int readable_slots = 64;
    std::map<std::uintptr_t, Ped> peds;
    std::map<std::uintptr_t, ControlValues> blocks;
    PerCharacter<std::uintptr_t> character_models{};
    int pool_reads = 0;
    int model_queries = 0;
    std::vector<SetterCall> calls;

  private:
    ControlSetter setter_ = [this](std::uintptr_t block, ControlId id, float value) {
        calls.push_back({block, id, value});
        blocks[block][id] = value;
        return true;
    };
};

} // namespace ampleform::testing
