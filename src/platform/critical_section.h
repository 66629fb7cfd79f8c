// A system critical section for data shared with hooks on the game's threads.
// It is created on first use and never destroyed, so a thread that reaches it
// late during an unload still finds it whole.
#pragma once

#include <atomic>
#include <cstddef>

namespace ampleform::platform {

class CriticalSection {
  public:
    constexpr CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    // Not for two threads at once: called before any thread may enter.
    void create();
    bool exists() const { return exists_.load(std::memory_order_acquire); }
    void enter();
    void leave();

  private:
    alignas(8) std::byte storage_[40]{};
    std::atomic<bool> exists_{false};
};

// Holds a critical section that exists for one scope.
class CriticalSectionLock {
  public:
    explicit CriticalSectionLock(CriticalSection& section) : section_(section) { section_.enter(); }
    ~CriticalSectionLock() { section_.leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

  private:
    CriticalSection& section_;
};

} // namespace ampleform::platform
