/*
 * Logs newly filled weight entries through a cursor kept between calls, and runs a one-shot timer
 * that starts over whenever the count of rows named changes.
 */
#include "gameui/pause_menu_watch.h"

#include "base/host.h"

namespace ampleform {
namespace {

constexpr double kRowsGivenBackAfter = 5.0;

} // namespace

void PauseMenuWatch::log_weight_entries(const WeightEntries& entries) {
    while (const WeightEntry* entry = entries.filled_entry(entries_logged_)) {
        log_weight_entry(*entry);
        ++entries_logged_;
    }
}

bool PauseMenuWatch::rows_due_back(std::uint32_t rows_named, double clock) {
    if (rows_named != rows_seen_) {
        rows_seen_ = rows_named;
        log_message("pause menu: Body Fat shows the stage (%d rows so far)",
                    static_cast<int>(rows_named));
        rows_time_ = clock;
    }
    if (rows_time_ < 0 || clock - rows_time_ < kRowsGivenBackAfter)
        return false;
    // Disarms the timer, so with an unchanged count later calls return false until the count
    // changes again.
    rows_time_ = -1;
    return true;
}

} // namespace ampleform
