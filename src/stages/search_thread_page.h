// The page the record search's threads start in. It is never freed and lies
// outside the plug-in's image: a thread that begins only after the plug-in
// was unloaded runs its entry routine there, finds the page's state changed
// and returns without touching the unloaded code.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <windows.h>

namespace ampleform {

// The page's state word.
enum SearchThreadState : std::uint32_t {
    kSearchIdle = 0,
    kSearchStartRequested = 1, // set by the tick before the thread is created
    kSearchRunning = 2,        // set by the entry routine as the thread begins
    kSearchCancelled = 3,      // set by the teardown before the thread began
};

// A handle of one page; copies name the same page.
class SearchThreadPage {
  public:
    // A new page whose entry routine reserves its frame, changes the state
    // from 1 to 2 with a compare-exchange and, only if that succeeded, calls
    // routine; then returns 0. Its unwind data is registered for it. None
    // when no memory could be had.
    static std::optional<SearchThreadPage> make(void (*routine)());

    std::atomic_ref<std::uint32_t> state() const;
    LPTHREAD_START_ROUTINE entry() const;

  private:
    struct Layout;
    explicit SearchThreadPage(Layout* layout) : layout_(layout) {}

    Layout* layout_;
};

} // namespace ampleform
