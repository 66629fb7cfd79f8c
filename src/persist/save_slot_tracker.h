// Which save slot the game writes and loads, learnt from its file opens: a
// write stores both characters' stages for the slot in saves.ini; a lone read
// of a slot's main file is taken for a load once the world reloads (a new
// played ped shows up), and brings the slot's stages back. Runs on the frame
// tick's thread; the Save row reads the shown slot from the host's thread.
#pragma once

#include "base/shared_value.h"
#include "persist/save_event_list.h"
#include "persist/saves_file.h"
#include "stages/stage_model.h"

#include <cstdint>
#include <set>
#include <span>
#include <string>

namespace ampleform {

class SaveSlotTracker {
  public:
    // The data folder ends in a separator and is named again at every write.
    SaveSlotTracker(StageModel& stages, const std::string& data_folder);

    // Takes the slots kept in saves.ini.
    void read_file();

    // The tick's step: the events taken from the list (oldest first), the
    // system milliseconds now and the plug-in clock.
    void step(std::span<const SaveEvent> events, std::uint64_t now_ms, double clock);

    // A new played ped showed up at now_ms (system milliseconds): the world
    // reloaded, so a pending load is applied.
    void note_new_played_ped(std::uint64_t now_ms);

    // Drops a pending load and stores the slots written while it waited.
    void end_load();

    // A saves.ini that could not be written is tried again by the steps, and
    // by this at the teardown.
    void write_if_unsaved();

    // The slot whose stages were applied last; -1 while none was.
    int shown_slot() const { return shown_slot_; }

    // Whether a slot was loaded since last asked: the fitness records the
    // plug-in knows belong to the world before it.
    bool take_slot_loaded();

  private:
    void note_read(const SaveEvent& event);
    void note_write(const SaveEvent& event, double clock);
    void settle_pending_reads(std::uint64_t now_ms);
    void apply(bool first_ped, std::uint64_t now_ms);
    void take_slot_stages(std::int32_t slot);
    void store(std::int32_t slot);
    void write_file();
    bool load_pending() const { return candidate_ != kNone; }

    static constexpr std::int32_t kNone = -1;

    StageModel& stages_;
    const std::string& data_folder_;
    SlotStages slots_;

    std::set<std::int32_t> pending_reads_;
    std::uint64_t latest_read_ms_ = 0;
    std::int32_t candidate_ = kNone;
    std::uint64_t candidate_ms_ = 0;
    std::set<std::int32_t> written_during_load_;
    Shared<int> shown_slot_{kNone};
    std::int32_t last_written_ = kNone;
    double last_written_clock_ = 0;

    // The clock of the latest step, and when an unwritten saves.ini is tried again.
    double clock_ = 0;
    bool unsaved_ = false;
    double next_retry_ = 0;

    bool ped_seen_ = false;
    std::uint64_t ped_change_ms_ = 0;
    bool slot_loaded_ = false;
};

} // namespace ampleform
