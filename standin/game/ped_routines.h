// The game's routines that lead from a ped to its objects: the entity lookup
// (a 32-bit entity key in ecx, the entity object or 0 in rax) and handle to
// ped (the address of a 16-byte ped handle in rcx, the ped or 0 in rax). Each
// finds a record of the world through a C++ part and reads the result out of
// it; a faulting routine is handed a record in an unmapped page.
#pragma once

#include "game_heap.h"
#include "game_image.h"
#include "routine_switches.h"
#include "world.h"

#include <cstdint>

namespace standin {

inline constexpr std::uint64_t kEntityLookupOffset = 0x4D9FA40;
inline constexpr std::uint64_t kHandleToPedOffset = 0x526E340;
// The bytes each routine starts with in build 1.0.2.1, which the plug-in
// compares before it binds.
inline constexpr std::uint8_t kEntityLookupStart[] = {
    0x48, 0x83, 0xEC, 0x28, 0xE8, 0x17, 0x00, 0x00, 0x00, 0x48, 0x85, 0xC0, 0x74, 0x09, 0x48, 0x8B};
inline constexpr std::uint8_t kHandleToPedStart[] = {0x56, 0x48, 0x83, 0xEC, 0x20, 0xE8};
// Each routine's call into its C++ part is a function of its own, this far
// past the routine's start.
inline constexpr std::uint64_t kRecordFinderDistance = 0x20;

class PedRoutines {
  public:
    PedRoutines(GameImage& image, const GameHeap& heap, const World& world,
                const RoutineSwitches& switches);

  private:
    static const std::byte* find_entity_record(std::uint32_t key, const PedRoutines* self);
    static const std::byte* find_handle_record(const std::uint64_t* handle,
                                               const PedRoutines* self);

    const GameHeap& heap_;
    const World& world_;
    const RoutineSwitches& switches_;
};

} // namespace standin
