// A thread that runs one call and is held, suspended, on one instruction of
// it until the test lets it go: the instruction is made a jump to itself
// until the thread stands on it, then given back its bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <windows.h>

namespace ampleform::testing {

class HeldThread {
  public:
    // Starts call on a thread of its own; held() says whether it reached at.
    HeldThread(std::function<void()> call, std::uintptr_t at);
    // Lets the thread go if it is still held and waits for it.
    ~HeldThread();
    HeldThread(const HeldThread&) = delete;
    HeldThread& operator=(const HeldThread&) = delete;

    bool held() const { return held_; }
    void release();
    // Waits up to milliseconds for the call to return; whether it has.
    bool finish(DWORD milliseconds);

  private:
    static DWORD WINAPI run(void* self);

    std::function<void()> call_;
    HANDLE thread_ = nullptr;
    bool held_ = false;
    bool released_ = false;
    std::atomic<bool> returned_{false};
};

} // namespace ampleform::testing
