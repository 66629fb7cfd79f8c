// A thread that spins on one instruction (jmp to itself) in executable memory
// of its own, so that every look at its context finds the same instruction
// pointer: for tests of code that must notice a thread inside a site.
#pragma once

#include "testbed/executable_memory.h"

#include <cstddef>
#include <cstdint>
#include <windows.h>

namespace ampleform::testing {

class SpinningThread {
  public:
    // Writes the loop and, unless told to wait, starts the thread on it.
    explicit SpinningThread(bool start_now = true) {
        // mov byte [rip - 23], 1 (the ready flag at offset 0), then jmp $.
        code_.write(kStart, {0xC6, 0x05, 0xE9, 0xFF, 0xFF, 0xFF, 0x01});
        code_.write(kLoop, {0xEB, 0xFE});
        if (start_now)
            start();
    }
    // Starts the thread and waits until it has reached its loop.
    void start() {
        thread_ = CreateThread(nullptr, 0,
                               reinterpret_cast<LPTHREAD_START_ROUTINE>(code_.address(kStart)),
                               nullptr, 0, nullptr);
        for (int wait = 0; thread_ != nullptr && !ready() && wait < 10000; ++wait)
            Sleep(1);
    }
    ~SpinningThread() {
        if (thread_ == nullptr)
            return;
        TerminateThread(thread_, 0);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
    SpinningThread(const SpinningThread&) = delete;
    SpinningThread& operator=(const SpinningThread&) = delete;

    // The flag is set by the instruction right before the loop.
    bool ready() const { return *reinterpret_cast<volatile const std::uint8_t*>(code_.at(0)) != 0; }
    // The address of the loop instruction: the thread's instruction pointer.
    std::uintptr_t loop_address() const { return code_.address(kLoop); }
    HANDLE handle() const { return thread_; }
    // Whether the thread runs (its suspend count is 0), checked without
    // leaving it suspended.
    bool running() const {
        const DWORD previous = SuspendThread(thread_);
        ResumeThread(thread_);
        return previous == 0;
    }
    // The memory the loop lies in, for tests that write around it.
    std::uint8_t* at_loop(std::ptrdiff_t offset) const { return code_.at(kLoop) + offset; }

  private:
    static constexpr std::size_t kStart = 16;
    static constexpr std::size_t kLoop = 23;

    ExecutableMemory code_;
    HANDLE thread_ = nullptr;
};

} // namespace ampleform::testing
