/*
 * Keeps the latest events in a fixed ring: add writes just past the newest, and take copies them
 * out oldest first and starts over.
 */
#include "persist/save_event_list.h"

namespace ampleform {

void SaveEventList::add(const SaveEvent& event) {
    if (count_ == kLimit) {
        oldest_ = (oldest_ + 1) % kLimit;
        --count_;
    }
    ring_[(oldest_ + count_) % kLimit] = event;
    ++count_;
}

SaveEventList::Batch SaveEventList::take() {
    Batch batch;
    for (std::size_t i = 0; i < count_; ++i)
        batch.events[i] = ring_[(oldest_ + i) % kLimit];
    batch.count = count_;
    oldest_ = 0;
    count_ = 0;
    return batch;
}

} // namespace ampleform
