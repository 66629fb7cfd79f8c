// The Fitness app's body line naming the stage: the game's line, copied with
// the stage name in place of its level word for every stage, and the game's
// entry pointed at the copy of the stage shown, or back at the game's own
// line when no stage is to be shown. Runs on the tick's thread.
#pragma once

#include "gameui/game_text_table.h"
#include "gameui/stage_texts.h"

#include <cstddef>
#include <cstdint>

namespace ampleform {

// Where the stage lines are written: memory that stays for the process, since
// the game's entry may point into it after the plug-in is gone.
class KeptBlocks {
  public:
    // size bytes of new memory; null when none is to be had.
    virtual char* make(std::size_t size) = 0;

  protected:
    ~KeptBlocks() = default;
};

class FitnessNames {
  public:
    // At most once per second of the clock; true when a step is due now.
    bool due(double clock);

    // One step: stage is the stage whose line is to be shown, -1 for the
    // game's own line. A stage's line is shown only while the lines were
    // made from the game's line as it is; they are made again whenever that
    // changes. False, with its log line, when the names are to stay the
    // game's: a game call faulted, the game's line has no place for the
    // stage, or no memory was had for the lines.
    bool step(GameTextTable& table, KeptBlocks& blocks, int stage);

    // The entry points at the game's own line again.
    bool give_back(GameTextTable& table);
    // Whether the game's own line was seen, so that there is one to give back.
    bool game_line_seen() const { return game_line_ != 0; }

  private:
    class Choice;
    enum class Exchange { faulted, no_line, line };

    // Under the game's lock: takes note of the game's line, and points the
    // entry at the stage's line or, with none, at the game's.
    Exchange exchange(GameTextTable& table, int stage);
    // The lines in use were made from the game's line as last seen.
    bool lines_fit() const;
    // Logs the failure; false.
    static bool game_call_failed();
    bool is_ours(std::uintptr_t text) const;
    std::uintptr_t line_of(int stage) const;

    double next_step_ = 0;
    // The game's line: its pointer, the last time the entry held one that
    // isn't ours, and what it said.
    std::uintptr_t game_line_ = 0;
    char game_copy_[kFitnessTextSize] = {};
    // The stage lines in use (earlier ones are never pointed at again), and
    // the game's line they were made from.
    std::uintptr_t lines_ = 0;
    char base_[kFitnessTextSize] = {};
};

} // namespace ampleform
