// A thread suspended at one instruction of a routine, where a thread preempted
// in the routine's prologue would stand: it runs into a jump to itself
// planted there, is suspended on it, and the bytes are put back.
#pragma once

#include "testbed/executable_memory.h"

#include <array>
#include <cstddef>
#include <windows.h>

namespace ampleform::testing {

class ParkedThread {
  public:
    ParkedThread(ExecutableMemory& code, std::size_t at) {
        const std::array<std::uint8_t, 2> bytes = {*code.at(at), *code.at(at + 1)};
        code.write(at, {0xEB, 0xFE}); // jmp $
        thread_ =
            CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(code.address(at)),
                         nullptr, 0, nullptr);
        for (int attempt = 0; thread_ != nullptr && attempt < 10000 && !parked_; ++attempt) {
            SuspendThread(thread_);
            CONTEXT context{};
            context.ContextFlags = CONTEXT_CONTROL;
            parked_ = GetThreadContext(thread_, &context) && context.Rip == code.address(at);
            if (!parked_) {
                ResumeThread(thread_);
                Sleep(1);
            }
        }
        code.write(at, {bytes[0], bytes[1]}); // it stays suspended there
    }
    ~ParkedThread() {
        TerminateThread(thread_, 0);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
    ParkedThread(const ParkedThread&) = delete;
    ParkedThread& operator=(const ParkedThread&) = delete;

    bool parked() const { return parked_; }

  private:
    HANDLE thread_ = nullptr;
    bool parked_ = false;
};

} // namespace ampleform::testing
