// The peds beyond the played one as the game holds them: its ped pool, each
// ped's kind, model and body through guarded reads, a character's own ped
// through the natives, and the game's setter. On the tick's thread only.
#pragma once

#include "peds/ped_game.h"

namespace ampleform {

// Guarded reads, safe on any thread.
std::optional<PedPoolHeader> read_ped_pool();
std::optional<std::uint64_t> read_ped_kind(std::uintptr_t address);

class GamePeds final : public PedGame {
  public:
    std::optional<PedPoolHeader> ped_pool() override;
    std::optional<std::uint64_t> ped_kind(std::uintptr_t address) override;
    std::uintptr_t model_pointer(std::uintptr_t ped) override;
    std::uintptr_t find_body_block(std::uintptr_t ped) override;
    bool read_controls(std::uintptr_t block, ControlValues& values) override;
    std::uintptr_t character_model(Character character) override;
    const ControlSetter& control_setter() override;
};

} // namespace ampleform
