#include "persist/save_slot_tracker.h"

#include "base/host.h"
#include "persist/state_file.h"

namespace ampleform {
namespace {

// Reads closer together than this are one burst, as when the game lists its saves.
constexpr std::uint64_t kQuietMs = 750;
// A write this soon after a lone read of its slot shows the read was the save's own.
constexpr std::uint64_t kSaveAfterReadMs = 5000;
// A lone read is a load only when the world reloads within this time.
constexpr std::uint64_t kLoadWindowMs = 120000;
// One "written" line per slot in this time on the clock.
constexpr double kWriteLogInterval = 5.0;
// A saves.ini that could not be written is tried again this often on the
// clock, as state.ini is.
constexpr double kRetryInterval = 2.0;

} // namespace

SaveSlotTracker::SaveSlotTracker(StageModel& stages, const std::string& data_folder)
    : stages_(stages), data_folder_(data_folder) {}

void SaveSlotTracker::read_file() {
    slots_ = read_saves_file(data_folder_);
}

void SaveSlotTracker::step(std::span<const SaveEvent> events, std::uint64_t now_ms, double clock) {
    clock_ = clock;
    for (const SaveEvent& event : events) {
        if (!pending_reads_.empty() && event.time_ms > latest_read_ms_ + kQuietMs)
            settle_pending_reads(now_ms);
        if (event.read)
            note_read(event);
        else
            note_write(event, clock);
    }
    if (!pending_reads_.empty() && now_ms > latest_read_ms_ + kQuietMs)
        settle_pending_reads(now_ms);
    if (load_pending() && ped_seen_ && now_ms >= candidate_ms_ + kLoadWindowMs)
        end_load();
    if (unsaved_ && clock >= next_retry_)
        write_file();
}

void SaveSlotTracker::note_new_played_ped(std::uint64_t now_ms) {
    const bool first_ped = !ped_seen_;
    ped_change_ms_ = now_ms;
    ped_seen_ = true;
    apply(first_ped, now_ms);
}

void SaveSlotTracker::end_load() {
    candidate_ = kNone;
    for (std::int32_t slot : written_during_load_)
        store(slot);
    written_during_load_.clear();
}

void SaveSlotTracker::write_if_unsaved() {
    if (unsaved_)
        write_file();
}

bool SaveSlotTracker::take_slot_loaded() {
    const bool loaded = slot_loaded_;
    slot_loaded_ = false;
    return loaded;
}

void SaveSlotTracker::note_read(const SaveEvent& event) {
    pending_reads_.insert(event.slot);
    latest_read_ms_ = event.time_ms;
}

void SaveSlotTracker::note_write(const SaveEvent& event, double clock) {
    pending_reads_.erase(event.slot);
    if (event.slot == candidate_ && event.time_ms < candidate_ms_ + kSaveAfterReadMs)
        end_load();
    if (load_pending())
        written_during_load_.insert(event.slot);
    else
        store(event.slot);
    if (event.slot != last_written_ || clock - last_written_clock_ >= kWriteLogInterval)
        log_message("save slot %d written: stages kept with it", event.slot);
    last_written_ = event.slot;
    last_written_clock_ = clock;
}

void SaveSlotTracker::settle_pending_reads(std::uint64_t now_ms) {
    const bool lone_read = pending_reads_.size() == 1;
    const std::int32_t slot = *pending_reads_.begin();
    pending_reads_.clear();
    if (!lone_read)
        return;
    candidate_ = slot;
    candidate_ms_ = latest_read_ms_;
    log_message("save slot %d read alone: a load if the world reloads", slot);
    if (ped_seen_ && ped_change_ms_ >= candidate_ms_ &&
        ped_change_ms_ < candidate_ms_ + kLoadWindowMs)
        apply(false, now_ms);
}

void SaveSlotTracker::apply(bool first_ped, std::uint64_t now_ms) {
    if (!load_pending()) {
        end_load();
        return;
    }
    if (!first_ped && now_ms >= candidate_ms_ + kLoadWindowMs) {
        end_load();
        return;
    }
    shown_slot_.store(candidate_);
    take_slot_stages(candidate_);
    stages_.dirty.store(true);
    for (Character character : kCharacters) {
        stages_.last_logged_stage[character].reset();
        stages_.staged_step_down[character].store(false);
    }
    slot_loaded_ = true;
    const StageRecord& lucia = stages_.records[Character::lucia];
    const StageRecord& jason = stages_.records[Character::jason];
    log_message("save slot %d loaded: Lucia vanilla %d extra %d, Jason vanilla %d extra %d",
                candidate_, lucia.vanilla.load(), lucia.extra.load(), jason.vanilla.load(),
                jason.extra.load());
    end_load();
}

// A slot stored for a character gives its extra stages back, and its level
// when one was known; a slot never stored takes the added stages away. The
// file may have been edited by hand: its numbers come in within the ranges
// the state file keeps, as every use of a level or stage expects them.
void SaveSlotTracker::take_slot_stages(std::int32_t slot) {
    for (Character character : kCharacters) {
        StageRecord& record = stages_.records[character];
        const auto stored = slots_[character].find(slot);
        if (stored == slots_[character].end()) {
            record.extra.store(0);
            continue;
        }
        const std::int32_t vanilla = kVanillaRange.clamp(stored->second.vanilla);
        if (vanilla >= 0)
            record.vanilla.store(vanilla);
        record.extra.store(kExtraRange.clamp(stored->second.extra));
    }
}

void SaveSlotTracker::store(std::int32_t slot) {
    for (Character character : kCharacters) {
        const StageRecord& record = stages_.records[character];
        slots_[character].insert_or_assign(slot, SlotLevels{record.vanilla, record.extra});
    }
    write_file();
}

void SaveSlotTracker::write_file() {
    unsaved_ = !write_saves_file(data_folder_, slots_);
    if (unsaved_)
        next_retry_ = clock_ + kRetryInterval;
}

} // namespace ampleform
