// The script natives the plug-in runs through the Taproot bridge, answered
// from the world, and a record of every call with its raw arguments.
#pragma once

#include "world.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace standin {

inline constexpr std::uint64_t kPlayedPedNative = 0x6471F11FF69D8A77;
inline constexpr std::uint64_t kPedExistsNative = 0xD1F0E9882BD42914;
inline constexpr std::uint64_t kModelHashNative = 0xE14D40F7F7B2B95D;
inline constexpr std::uint64_t kCharacterHandleNative = 0x9A7C26AEB0891C98;
inline constexpr std::uint64_t kCharacterPedNative = 0x9351E011CE38F58E;
inline constexpr std::uint64_t kGameTimeNative = 0xED1BC94D87027417;

struct NativeCall {
    std::uint64_t hash;
    std::vector<std::uint64_t> args;
};

// The handles the game gives the two characters (Jason, Lucia).
inline constexpr PedHandle kCharacterHandles[2] = {{0x2A000, 0x6C00000000000001},
                                                   {0x2A001, 0x6C00000000000002}};

class Natives {
  public:
    explicit Natives(const World& world) : world_(world) {}

    // The bridge's dispatch function; ctx is the Natives.
    static void dispatch(void* ctx, std::uint64_t hash, const std::uint64_t* args, int count,
                         std::uint64_t result[4]);

    std::vector<NativeCall> calls() const;
    void clear_calls();
    void set_game_time(std::uint32_t seconds) { game_time_.store(seconds); }

  private:
    void run(std::uint64_t hash, const std::vector<std::uint64_t>& args,
             std::uint64_t result[4]) const;

    const World& world_;
    std::atomic<std::uint32_t> game_time_{1'700'000'000};
    mutable std::mutex calls_mutex_;
    std::vector<NativeCall> calls_;
};

} // namespace standin
