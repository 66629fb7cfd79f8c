// Counts a thread in and out of a hook body, on every way out, so that the
// teardown can wait until no thread is inside the plug-in's code.
#pragma once

#include <atomic>

namespace ampleform {

class InUse {
  public:
    explicit InUse(std::atomic<int>& counter) : counter_(counter) {
        counter_.fetch_add(1, std::memory_order_acq_rel);
    }
    ~InUse() { counter_.fetch_sub(1, std::memory_order_acq_rel); }
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;

  private:
    std::atomic<int>& counter_;
};

} // namespace ampleform
