// The game's night and its other fat level settings, on a game thread: for
// each character whose record holds a change tonight, the game writes the new
// level into the record, sets the fat level stat through the thunk, and then
// settles the record at the level its stat store ended with (the store is the
// game's truth; the record follows it).
#pragma once

#include "fitness_records.h"
#include "level_report.h"

#include <cstdint>
#include <functional>

namespace standin {

class GameNight {
  public:
    GameNight(FitnessRecords& records, const LevelReport& stats)
        : records_(records), stats_(stats) {}

    // The night, on a game thread of its own; returns once it is over.
    void run();
    // The game setting a character's fat level outside the night, as on a
    // load: only the stat, on a game thread.
    void set_level(int character, int level);
    // Runs work on a game thread and waits for it.
    static void on_game_thread(const std::function<void()>& work);

    // The fourth argument the game passes with a character's stats.
    static std::uint64_t context_of(int character) {
        return 0x00C0FFEE00000000 | std::uint64_t(character);
    }

  private:
    void change_level(int character);

    FitnessRecords& records_;
    const LevelReport& stats_;
};

} // namespace standin
