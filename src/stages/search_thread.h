// The record search's own thread: started by the tick's watcher, it runs the
// search from the never-freed thread page and hands its results over through
// the watcher's exchange; the teardown stops it or keeps this copy loaded.
#pragma once

#include "stages/record_watch.h"
#include "stages/search_thread_page.h"

namespace ampleform {

// What the watcher starts searches with.
RecordSearcher& search_thread();

// Asks a running search to stop and waits up to 5 seconds for it; a thread
// that has not begun is cancelled. A search that does not stop keeps this
// copy of the plug-in in memory. The flags of the exchange are cleared after.
void stop_search_thread();

// The page the latest thread was started from; none before the first search
// and after a cancel.
std::optional<SearchThreadPage> search_thread_page();

} // namespace ampleform
