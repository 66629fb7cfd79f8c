/*
 * Keeps the one save-slot tracker and forwards the tick's, the teardown's and the Save row's calls
 * to it; load_save_slots creates it, and the other calls dereference it without a check.
 */
#include "persist/save_slots.h"

#include "base/text_row.h"

#include <optional>

namespace ampleform {

namespace {

// Made at the first start; a start after a shutdown goes on with it.
std::optional<SaveSlotTracker> g_tracker;

} // namespace

SaveSlotTracker& save_slot_tracker() {
    return *g_tracker;
}

void load_save_slots(StageModel& stages, const std::string& data_folder) {
    // On a later start the arguments are ignored: the tracker keeps its first references, so those
    // objects must still exist.
    if (!g_tracker)
        g_tracker.emplace(stages, data_folder);
    g_tracker->read_file();
}

void note_new_played_ped(std::uint64_t now_ms) {
    save_slot_tracker().note_new_played_ped(now_ms);
}

bool take_slot_loaded() {
    return save_slot_tracker().take_slot_loaded();
}

void end_pending_load() {
    save_slot_tracker().end_load();
    save_slot_tracker().write_if_unsaved();
}

void save_row_text(char* buffer, unsigned capacity) {
    const int slot = save_slot_tracker().shown_slot();
    if (slot < 0)
        write_row_text(buffer, capacity, "%s", "none loaded yet");
    else
        write_row_text(buffer, capacity, "slot %d", slot);
}

} // namespace ampleform
