/*
 * Joins the record watch to the running game: each tick hands it the guarded memory, the night
 * queue and the search thread, and then lets it run. The other calls pass straight on to the
 * watch, the search thread or the same memory object.
 */
#include "stages/record_watcher.h"

#include "game/fault_guard.h"
#include "game/guarded_memory.h"
#include "stages/search_thread.h"

namespace ampleform {
namespace {

class GuardedRecordMemory final : public RecordMemory {
  public:
    // An address not above kLowestPointer, null included, fails before a copy is tried.
    bool read(std::uintptr_t address, void* out, std::size_t length) override {
        return address > kLowestPointer && safe_read(address, out, length);
    }
    bool write(std::uintptr_t address, const void* bytes, std::size_t length) override {
        return address > kLowestPointer &&
               guarded_copy(reinterpret_cast<void*>(address),
                            reinterpret_cast<std::uintptr_t>(bytes), length);
    }
};

GuardedRecordMemory g_memory;

} // namespace

void watch_records(Character played, double clock, StageModel& stages, bool enabled) {
    RecordWatch& watch = record_watch();
    watch.use_memory(g_memory);
    watch.watch(played, clock, stages, enabled, night_queue(), search_thread());
}

void forget_records(double clock) {
    record_watch().forget(clock);
}

void stop_record_search() {
    stop_search_thread();
}

RecordMemory& game_record_memory() {
    return g_memory;
}

} // namespace ampleform
