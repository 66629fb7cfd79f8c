/*
 * Answers PedGame's questions from the game's memory through guarded reads, and forwards body work
 * to the body control functions. The pool and kind readers are free functions, usable without a
 * GamePeds object, and the members of like purpose just call them.
 */
#include "peds/game_peds.h"

#include "game/binding.h"
#include "game/guarded_memory.h"
#include "game/layout.h"
#include "game/natives.h"
#include "game/offsets.h"
#include "peds/body_controls.h"

namespace ampleform {

std::optional<PedPoolHeader> read_ped_pool() {
    std::uintptr_t header = 0;
    PedPoolHeader pool;
    // The header's address has to be read first, as both fields are offsets from it; one failed
    // read discards the whole result.
    if (!read_pointer(game_address(kPedPool), header) ||
        !read_value(header + kPedPoolFirstSlotField, pool.first_slot) ||
        !read_value(header + kPedPoolSlotSizeField, pool.slot_size))
        return std::nullopt;
    return pool;
}

std::optional<std::uint64_t> read_ped_kind(std::uintptr_t address) {
    std::uint64_t kind = 0;
    if (!read_value(address + kPedKindField, kind))
        return std::nullopt;
    return kind;
}

std::optional<PedPoolHeader> GamePeds::ped_pool() {
    return read_ped_pool();
}

std::optional<std::uint64_t> GamePeds::ped_kind(std::uintptr_t address) {
    return read_ped_kind(address);
}

std::uintptr_t GamePeds::model_pointer(std::uintptr_t ped) {
    // The qualified name reaches the free function; unqualified, the member would call itself
    // without end.
    return ampleform::model_pointer(ped);
}

std::uintptr_t GamePeds::find_body_block(std::uintptr_t ped) {
    return ampleform::find_body_block(ped);
}

bool GamePeds::read_controls(std::uintptr_t block, ControlValues& values) {
    return ampleform::read_controls(block, values);
}

std::uintptr_t GamePeds::character_model(Character character) {
    const PedHandle handle = character_ped(character);
    if (handle.none())
        return 0;
    const std::uintptr_t ped = ped_address(handle);
    // An address too low to be a ped gives 0, the same answer as for a character without one.
    return ped > kLowestPointer ? ampleform::model_pointer(ped) : 0;
}

const ControlSetter& GamePeds::control_setter() {
    return game_control_setter();
}

} // namespace ampleform
