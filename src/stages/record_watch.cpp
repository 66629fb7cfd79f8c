/*
 * Keeps track of where the two fitness records lie and acts on what they hold, once per tick
 * through watch. Each tick first drains the night queue and takes finished search results, then
 * reads the records when a second has passed, and last starts a search if the played character's
 * record is missing. A search's outcome comes back through SearchExchange on a later tick, where
 * it fills records and sets the next wait. The retry counter, the next search time and the
 * searched character carry that pacing from tick to tick.
 */
#include "stages/record_watch.h"

#include "base/host.h"
#include "game/layout.h"

#include <algorithm>
#include <cstring>

namespace ampleform {
namespace {

constexpr double kReadInterval = 1.0;
// Set as a search starts. A failed search replaces it with a retry delay, a successful one leaves
// it standing.
constexpr double kSearchInterval = 60.0;
constexpr double kNewCharacterSearchDelay = 4.0;
constexpr double kSearchAfterLoad = 8.0;
constexpr double kRetryDelays[] = {30, 60, 120, 300, 600};
constexpr std::uint64_t kHintRounding = 0x10000;
constexpr std::uint64_t kHintReach = 0x10000000;
// 0xFFFFFFFF, the bits of a signed -1, since write_word takes an unsigned word.
constexpr std::uint32_t kStepDown = static_cast<std::uint32_t>(-1);

const char* found_word(const FoundRecord& found) {
    return found.address != 0 ? "found" : "not found";
}

} // namespace

void SearchExchange::publish(const SearchResults& results) {
    if (stop_requested.load(std::memory_order_acquire))
        return;
    results_ = results;
    // The release comes after the plain copy into results_, so the acquiring exchange in take sees
    // the whole block.
    ready_.store(true, std::memory_order_release);
}

bool SearchExchange::take(SearchResults& results) {
    // Tests and clears the mark in one step, so one publish is handed out once.
    if (!ready_.exchange(false, std::memory_order_acq_rel))
        return false;
    results = results_;
    return true;
}

std::optional<RecordRead> RecordWatch::read_record(Character character) const {
    RecordMemory* memory = memory_.load(std::memory_order_acquire);
    const std::uint64_t address = records[character].address;
    const std::uint64_t header = records[character].header;
    // Turns away an address of 0 and keeps the subtraction below from wrapping or starting under
    // the lowest pointer.
    if (memory == nullptr || address <= kLowestPointer + kRecordHeaderSize)
        return std::nullopt;
    RecordRead read;
    if (!memory->read(address - kRecordHeaderSize, &read, sizeof read) ||
        !still_the_record(read, character, header))
        return std::nullopt;
    return read;
}

// Checks that an address is known, not what lies there: follow_record calls read_record just
// before it writes.
bool RecordWatch::write_word(Character character, std::size_t offset, std::uint32_t value) const {
    RecordMemory* memory = memory_.load(std::memory_order_acquire);
    const std::uint64_t address = records[character].address;
    return memory != nullptr && address > kLowestPointer &&
           memory->write(address + offset, &value, sizeof value);
}

void RecordWatch::watch(Character played, double clock, StageModel& stages, bool enabled,
                        NightQueue& nights, RecordSearcher& searcher) {
    // The queue and the results come before follow because follow returns early when no character
    // is played or no read is due. A record taken here can be read in the same tick.
    NightEntry entry;
    while (nights.pop(entry))
        stages.apply_night_step(entry);

    SearchResults results;
    if (search.take(results))
        take_results(results, stages, clock);

    // The order matters: search_due books the search it allows, so it may run only once follow has
    // reported a missing record.
    if (!follow(played, clock, stages, enabled) || !search_due(played, clock, searcher))
        return;
    const std::optional<SearchWindow> window = search_window_at(searcher.game_time());
    // The search is already booked by now, so without a window the next try waits for
    // kSearchInterval.
    if (!window)
        return;
    searcher.start({played, stages.search_hint, *window});
}

void RecordWatch::forget(double clock) {
    for (Character character : kCharacters)
        forget_record(character);
    retry_counter_ = 0;
    // Overwrites whatever wait earlier failures had left, which can be as long as 600 seconds.
    next_search_time_ = clock + kSearchAfterLoad;
}

void RecordWatch::take_results(const SearchResults& results, StageModel& stages, double clock) {
    for (Character character : kCharacters) {
        // A character this search did not find keeps the address already known. The header is
        // stored first, because a nonzero address is what marks a record as known.
        if (results.found[character].address != 0) {
            records[character].header.store(results.found[character].header);
            records[character].address.store(results.found[character].address);
        }
    }
    // %llu prints the count as %zu would; mingw's format check knows no %zu.
    log_message("fitness records: Lucia %s, Jason %s (%llu candidates, %.1f s, %s)",
                found_word(results.found[Character::lucia]),
                found_word(results.found[Character::jason]),
                static_cast<unsigned long long>(results.candidates), results.milliseconds / 1000.0,
                results.from_hint ? "where it was last time" : "all memory searched");

    if (searched_character_ != Character::none && records[searched_character_].address != 0) {
        const std::uint64_t address = records[searched_character_].address;
        if (address != stages.search_hint) {
            stages.search_hint.store(address);
            stages.dirty.store(true);
        }
        retry_counter_ = 0;
    } else {
        // Counted from now, not from the search's start: the first failure waits 30 seconds, the
        // second 60.
        next_search_time_ = clock + search_retry_delay(retry_counter_);
        ++retry_counter_;
    }
}

bool RecordWatch::follow(Character played, double clock, StageModel& stages, bool enabled) {
    if (played == Character::none || clock < next_read_time_)
        return false;
    next_read_time_ = clock + kReadInterval;
    bool needs_search = false;
    for (Character character : kCharacters)
        follow_record(character, character == played, stages, enabled, needs_search);
    return needs_search;
}

void RecordWatch::follow_record(Character character, bool played, StageModel& stages, bool enabled,
                                bool& needs_search) {
    if (records[character].address == 0) {
        needs_search = needs_search || played;
        return;
    }
    const std::optional<RecordRead> read = read_record(character);
    if (!read) {
        log_message("%s: fitness record gone (a load?): looking again", character_name(character));
        forget_record(character);
        if (played) {
            // Only the retry count starts over; next_search_time_ still holds the search back
            // until it is reached.
            retry_counter_ = 0;
            needs_search = true;
        }
        return;
    }

    int level = static_cast<int>(read->level);
    int change = read->change;
    const int muscle = static_cast<int>(read->muscle);
    const int taken = taken_level(level, change);
    stages.set_muscle(character, muscle);

    // A change with a settled index was left waiting in a save: today's
    // script did not set it, so the night will not apply it.
    if (change != 0 && !stages.staged_step_down[character] && read->index < kScriptIndex &&
        write_word(character, kRecordChangeWord, 0) &&
        write_word(character, kRecordLevelWord, static_cast<std::uint32_t>(taken)) &&
        write_word(character, kRecordIndexWord, settled_index(taken, muscle))) {
        log_message("%s: a step left waiting in the save taken back (level %s)",
                    character_name(character), level_name(taken));
        level = taken;
        change = 0;
    }

    stages.learn_vanilla(character, taken, LevelSource::fitness_record);

    // The flag goes up before the step is written: a night that comes right
    // after the write must find the step staged. Before the write the night
    // sees no change and does nothing.
    if (enabled && level == kMax && change == 0 && !stages.staged_step_down[character]) {
        stages.staged_step_down[character].store(true);
        if (!write_word(character, kRecordChangeWord, kStepDown)) {
            // Lowered again so that a later read can retry the staging.
            stages.staged_step_down[character].store(false);
            return;
        }
        log_message("%s: at the game's Max: a step down to High is staged for the next night (the "
                    "stage stays)",
                    character_name(character));
    }
}

bool RecordWatch::search_due(Character played, double clock, const RecordSearcher& searcher) {
    if (played != searched_character_) {
        retry_counter_ = 0;
        // The minimum only brings a search nearer: at clock 100, a search due at 500 moves to 104,
        // one due at 102 stays. While a search is under way this repeats at each read, and the
        // first, earliest time stands.
        next_search_time_ = std::min(next_search_time_, clock + kNewCharacterSearchDelay);
    }
    if (search.looking.load(std::memory_order_acquire) || searcher.thread_busy() ||
        clock < next_search_time_)
        return false;
    searched_character_ = played;
    next_search_time_ = clock + kSearchInterval;
    return true;
}

void RecordWatch::forget_record(Character character) {
    records[character].address.store(0);
    records[character].header.store(0);
}

RecordWatch& record_watch() {
    static RecordWatch watch;
    return watch;
}

double search_retry_delay(int retries) {
    const int last = static_cast<int>(std::size(kRetryDelays)) - 1;
    // The counter keeps growing, so it is clamped: 0 gives 30 seconds, 4 and above give 600.
    return kRetryDelays[std::clamp(retries, 0, last)];
}

std::optional<AddressRange> hint_search_range(std::uint64_t hint) {
    const std::uint64_t rounded = hint & ~(kHintRounding - 1);
    // Also catches a hint of 0, and keeps the range's start above zero. For example, 0x23456789A
    // rounds to 0x234560000 and gives 0x224560000 to 0x244560000.
    if (rounded <= kHintReach)
        return std::nullopt;
    return AddressRange{static_cast<std::uintptr_t>(rounded - kHintReach),
                        static_cast<std::uintptr_t>(rounded + kHintReach)};
}

} // namespace ampleform
