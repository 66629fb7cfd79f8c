// Every other thread of the process held suspended for the short moment a code
// write takes. All the memory the freeze needs is had before the first thread
// is suspended: a suspended thread may hold the heap lock, so nothing may
// allocate, log or wait until the threads run again.
#pragma once

#include <cstdint>
#include <vector>
#include <windows.h>

namespace ampleform {

class ThreadFreeze {
  public:
    ThreadFreeze() = default;
    // Resumes every thread the freeze suspended.
    ~ThreadFreeze();
    ThreadFreeze(const ThreadFreeze&) = delete;
    ThreadFreeze& operator=(const ThreadFreeze&) = delete;

    // Suspends every thread of the process but the calling one, noting whether
    // one of them stands in [begin, end). False when the threads couldn't be
    // listed or kept starting while they were being suspended. A thread that
    // can't be opened or suspended is skipped.
    bool freeze(std::uintptr_t begin, std::uintptr_t end);
    bool site_in_use() const { return site_in_use_; }

  private:
    bool list_threads();
    bool suspend(HANDLE thread, std::uintptr_t begin, std::uintptr_t end);
    int suspend_late_threads(std::uintptr_t begin, std::uintptr_t end);
    bool known(DWORD id) const;

    DWORD self_ = 0;
    std::vector<DWORD> ids_;
    std::vector<HANDLE> suspended_;
    bool site_in_use_ = false;
};

} // namespace ampleform
