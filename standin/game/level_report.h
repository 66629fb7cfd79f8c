// The game's stat routine and the thunk the game calls it through (a relative
// jump, then breakpoint filler up to the thunk's size). The
// routine's C++ part keeps every stat the game sets: the game's own truth of
// a character's fat level, whatever its records say.
#pragma once

#include "characters.h"
#include "game_image.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace standin {

inline constexpr std::uint64_t kLevelReportThunkOffset = 0x447CC90;
inline constexpr std::uint64_t kLevelReportRoutineOffset = 0x3336210;
inline constexpr std::size_t kLevelReportThunkSize = 16;
inline constexpr std::uint32_t kFatLevelStat = 0x9C0E774C;
// The stamina stat, set through the same routine; not a level.
inline constexpr std::uint32_t kStaminaStat = 0x3B7A0E21;
// The owner hashes of Jason's and Lucia's stats, Jason first.
inline constexpr std::uint32_t kStatOwners[2] = {0x25350E5C, 0xB3634B85};

using StatRoutine = std::uint64_t (*)(std::uint32_t owner, std::uint32_t stat, std::uint32_t value,
                                      std::uint64_t fourth);

// One call as it reached the routine: what the game was told.
struct StatCall {
    std::uint32_t owner;
    std::uint32_t stat;
    std::uint32_t value;
    std::uint64_t fourth;
};

// The stats a thread marked so sets are counted, not kept: a storm of calls
// sets more than a test looks at.
void mark_stat_storm_thread();

class LevelReport {
  public:
    // The routine returns this when it stored the value.
    static constexpr std::uint64_t kStored = 0x5747;

    explicit LevelReport(GameImage& image);
    LevelReport(const LevelReport&) = delete;
    LevelReport& operator=(const LevelReport&) = delete;

    // The game setting a stat, through the thunk as its code does.
    std::uint64_t set_stat(std::uint32_t owner, std::uint32_t stat, std::uint32_t value,
                           std::uint64_t fourth) const;
    std::optional<std::uint32_t> stat(std::uint32_t owner, std::uint32_t stat) const;
    std::vector<StatCall> calls() const;
    void clear_calls();
    // The calls from marked threads that reached the routine.
    std::uint64_t storm_calls() const { return storm_calls_.load(); }

  private:
    static std::uint64_t store(std::uint32_t owner, std::uint32_t stat, std::uint32_t value,
                               std::uint64_t fourth, LevelReport* self);

    StatRoutine thunk_;
    mutable std::mutex mutex_;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> stats_;
    std::vector<StatCall> calls_;
    std::atomic<std::uint64_t> storm_calls_{0};
};

} // namespace standin
