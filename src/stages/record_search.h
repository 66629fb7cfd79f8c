// The search for the two fitness records in the process's memory: first
// every place whose words have a record's shape, then the owners, 8-byte
// values elsewhere that point at a candidate's header with the record's
// identity at one of the owner's distances before them. Runs on the search
// thread; reads memory only under the fault guard.
#pragma once

#include "stages/record_watch.h"

#include <atomic>
#include <cstdint>

namespace ampleform {

// The most candidates a search keeps; a search stops taking regions once it
// has 64.
inline constexpr std::size_t kCandidateLimit = 64;
inline constexpr std::size_t kCandidateRoomInSearch = 4096;

class RecordSearch {
  public:
    // Has the search's memory (a block the walk leaves out); stop ends a
    // search at once.
    RecordSearch(const SearchWindow& window, const std::atomic<bool>& stop);
    ~RecordSearch();
    RecordSearch(const RecordSearch&) = delete;
    RecordSearch& operator=(const RecordSearch&) = delete;

    // False when the search's memory could not be had: it then finds nothing.
    bool ready() const { return space_ != nullptr; }

    // Searches range; each record found is put into results for its character.
    // Returns the number of candidates kept.
    std::uint64_t run(const AddressRange& range, SearchResults& results);

  private:
    struct Space;

    std::size_t find_candidates(const AddressRange& range);
    void find_owners(const AddressRange& range, std::size_t candidates, SearchResults& results);
    bool stopped() const { return stop_.load(std::memory_order_acquire); }
    AddressRange own_memory() const;

    SearchWindow window_;
    const std::atomic<bool>& stop_;
    Space* space_ = nullptr;
};

// All of the search thread's work: around the hint first, and all memory
// when that did not find the record of the character asked for. The duration is
// left to the caller.
SearchResults search_for_records(const SearchRequest& request, const std::atomic<bool>& stop);

// Everything above the lowest address a pointer may have.
AddressRange all_memory();

} // namespace ampleform
