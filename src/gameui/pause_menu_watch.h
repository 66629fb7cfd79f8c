// The tick's side of the pause menu: the log lines of what the hooks did, and
// when the Body Fat rows are to be given back.
#pragma once

#include "gameui/weight_entries.h"

#include <cstddef>
#include <cstdint>

namespace ampleform {

class PauseMenuWatch {
  public:
    // Logs each entry filled since the last call, in order.
    void log_weight_entries(const WeightEntries& entries);
    // Logs a change of the rows named; true once, 5 seconds of the clock
    // after the last change: the rows are to be given back.
    bool rows_due_back(std::uint32_t rows_named, double clock);

  private:
    std::size_t entries_logged_ = 0;
    std::uint32_t rows_seen_ = 0;
    // When the rows named last changed; -1 when none wait to be given back.
    double rows_time_ = -1;
};

} // namespace ampleform
