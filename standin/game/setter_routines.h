// The game's body setter (block in rcx, control id in edx, f32 value in xmm2,
// a 64-bit fourth argument in r9) and the two places the game calls it from:
// applying a body's own values, and applying muscle values. The setter's code
// after its prologue works for whoever ran that prologue, as a hook stub
// does. Its C++ part finds the value's slot in the block and notes the call;
// the routine writes the value and returns 1, or 0 when the block holds no
// float control of that id.
#pragma once

#include "game_heap.h"
#include "game_image.h"
#include "routine_switches.h"
#include "world.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace standin {

inline constexpr std::uint64_t kBodySetterOffset = 0x4F95310;
// Its prologue as build 1.0.2.1 has it (eight pushes and the frame), which
// the plug-in compares and a hook stub runs in its place; the code after it
// is where such a stub goes on.
inline constexpr std::uint8_t kBodySetterPrologue[] = {
    0x41, 0x57, 0x41, 0x56, 0x41, 0x55, 0x41, 0x54, 0x56, 0x57, 0x55, 0x53, 0x48, 0x83, 0xEC, 0x58};
inline constexpr std::uint64_t kBodySetterGoesOnOffset = 0x4F95320;
static_assert(kBodySetterGoesOnOffset == kBodySetterOffset + sizeof kBodySetterPrologue);
inline constexpr std::uint64_t kOwnValuesCallSite = 0x1184325;    // return address
inline constexpr std::uint64_t kMuscleValuesCallSite = 0x3998155; // return address
// The function around each call site begins this far before its return
// address: its frame and the call.
inline constexpr std::uint64_t kCallSiteLeadIn = 9;

using BodySetter = std::uint64_t (*)(std::byte* block, std::uint32_t id, float value,
                                     std::uint64_t fourth);

// One call as it reached the setter's code.
struct SetterCall {
    std::byte* block;
    std::uint32_t id;
    float value;
    std::uint64_t fourth;
    std::uintptr_t caller; // the return address of the call into the setter
    bool on_game_thread;
};

// Who the current thread is to the setter: the game's own threads never see
// it fault, and calls from the storm threads are counted, not noted, each
// storm thread on a line of its own so that they never wait for each other.
enum class SetterThread { outside, game, storm };
void mark_setter_thread(SetterThread role);
inline constexpr std::size_t kStormLines = 64;

class SetterRoutines {
  public:
    SetterRoutines(GameImage& image, const GameHeap& heap, const RoutineSwitches& switches);

    // The game applying one control, from the write's call site.
    std::uint64_t apply(const BodyWrite& write) const;

    std::vector<SetterCall> calls() const;
    void clear_calls();
    std::uint64_t storm_calls() const;

  private:
    static float* value_slot(std::byte* block, std::uint32_t id, float value, std::uint64_t fourth,
                             std::uintptr_t caller, SetterRoutines* self);

    const GameHeap& heap_;
    const RoutineSwitches& switches_;
    BodySetter own_values_site_;
    BodySetter muscle_values_site_;
    mutable std::mutex calls_mutex_;
    std::vector<SetterCall> calls_;
    struct alignas(64) StormCount {
        std::atomic<std::uint64_t> calls{0};
    };
    std::array<StormCount, kStormLines> storm_calls_;
};

} // namespace standin
