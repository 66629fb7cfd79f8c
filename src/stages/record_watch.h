// The fitness record watcher: where the two characters' fitness records are,
// what the tick learns from them once a second, the steps it writes into
// them, and when a search for a missing record is started. Game memory and
// the search thread are reached through the two interfaces below, so that the
// watcher's own rules need neither Windows nor the game.
#pragma once

#include "base/shared_value.h"
#include "stages/fitness_record.h"
#include "stages/night_queue.h"
#include "stages/record_scan.h"
#include "stages/stage_model.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ampleform {

// Copies to and from game memory that report a fault as a failure.
class RecordMemory {
  public:
    virtual bool read(std::uintptr_t address, void* out, std::size_t length) = 0;
    virtual bool write(std::uintptr_t address, const void* bytes, std::size_t length) = 0;

  protected:
    ~RecordMemory() = default;
};

// What a search is started with.
struct SearchRequest {
    Character character = Character::none; // the played one, whose record is missing
    std::uint64_t hint = 0;                // where a record was found last time; 0 for none
    SearchWindow window;
};

// Starts searches on a thread of their own and tells whether one is under way.
class RecordSearcher {
  public:
    // The game's time in seconds (a native: called on the tick's thread only).
    virtual std::int32_t game_time() = 0;
    // A thread was started and has not begun or not yet ended its search.
    virtual bool thread_busy() const = 0;
    virtual void start(const SearchRequest& request) = 0;

  protected:
    ~RecordSearcher() = default;
};

struct FoundRecord {
    std::uint64_t address = 0; // of the identity word; 0 when not found
    std::uint64_t header = 0;
};

struct SearchResults {
    PerCharacter<FoundRecord> found;
    std::uint64_t candidates = 0; // kept in the first phase
    std::uint32_t milliseconds = 0;
    bool from_hint = false;
};

// The flags and the results block between the search thread and the tick.
// The thread writes the block only before it marks it ready, and the tick
// reads it only after it took the mark away.
class SearchExchange {
  public:
    // Set while a search thread is under way.
    std::atomic<bool> looking{false};
    // Set by the teardown only: a running search ends and publishes nothing.
    std::atomic<bool> stop_requested{false};

    // From the search thread, once: nothing when a stop was requested.
    void publish(const SearchResults& results);
    // From the tick: the results of a finished search, once.
    bool take(SearchResults& results);
    void discard() { ready_.store(false, std::memory_order_release); }

  private:
    std::atomic<bool> ready_{false};
    SearchResults results_;
};

class RecordWatch {
  public:
    struct KnownRecord {
        // The identity word's address (0 while not known) and the header kept
        // when it was found; read by game threads and the host's too.
        Shared<std::uint64_t> address{0};
        Shared<std::uint64_t> header{0};
    };

    PerCharacter<KnownRecord> records;
    SearchExchange search;

    // Where records are read and written from now on.
    void use_memory(RecordMemory& memory) { memory_.store(&memory, std::memory_order_release); }
    // The character's record as it is now, when it is known and still the one found.
    std::optional<RecordRead> read_record(Character character) const;
    // One u32 of the character's record, at a byte offset from its identity word.
    bool write_word(Character character, std::size_t offset, std::uint32_t value) const;

    // The tick's step, every frame: applies what the nights left in the
    // queue, takes finished search results, and while a character is played
    // reads both records once a second and starts a search when the played
    // character's is missing.
    void watch(Character played, double clock, StageModel& stages, bool enabled, NightQueue& nights,
               RecordSearcher& searcher);
    // A save slot was loaded: both records are looked for again 8 seconds on.
    void forget(double clock);

  private:
    void take_results(const SearchResults& results, StageModel& stages, double clock);
    // True when the played character's record is missing.
    bool follow(Character played, double clock, StageModel& stages, bool enabled);
    void follow_record(Character character, bool played, StageModel& stages, bool enabled,
                       bool& needs_search);
    bool search_due(Character played, double clock, const RecordSearcher& searcher);
    void forget_record(Character character);

    std::atomic<RecordMemory*> memory_{nullptr};
    Character searched_character_ = Character::none;
    double next_search_time_ = 0;
    int retry_counter_ = 0;
    double next_read_time_ = 0;
};

// The process's watcher.
RecordWatch& record_watch();

// A search that found nothing waits 30, 60, 120, 300 and then 600 seconds.
double search_retry_delay(int retries);

// 256 MB either side of the hint rounded down to 64 KB; none for a hint at or
// below 0x1000FFFF.
std::optional<AddressRange> hint_search_range(std::uint64_t hint);

} // namespace ampleform
