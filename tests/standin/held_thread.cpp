/*
 * Runs a call on its own thread and stops it at a chosen instruction. The constructor plants a
 * two-byte jump to itself there, starts the thread, suspends it once it stands on that address and
 * restores the bytes; release() then lets it go on through the original code. A thread that
 * doesn't get there in time is left running.
 */
#include "held_thread.h"

#include <array>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace ampleform::testing {
namespace {

constexpr int kHoldAttempts = 10000;

void write_code(std::uintptr_t address, const std::uint8_t* bytes, std::size_t length) {
    void* target = reinterpret_cast<void*>(address);
    DWORD previous = 0;
    VirtualProtect(target, length, PAGE_EXECUTE_READWRITE, &previous);
    std::memcpy(target, bytes, length);
    VirtualProtect(target, length, previous, &previous);
    FlushInstructionCache(GetCurrentProcess(), target, length);
}

} // namespace

HeldThread::HeldThread(std::function<void()> call, std::uintptr_t at) : call_(std::move(call)) {
    std::array<std::uint8_t, 2> own{};
    std::memcpy(own.data(), reinterpret_cast<const void*>(at), own.size());
    const std::uint8_t spin[] = {0xEB, 0xFE}; // jmp $
    // Planted before the thread exists, so that it cannot run past the address first.
    write_code(at, spin, sizeof spin);
    thread_ = CreateThread(nullptr, 0, &HeldThread::run, this, 0, nullptr);
    if (thread_ == nullptr) {
        // The destructor doesn't run after a throw here, so the bytes go back now.
        write_code(at, own.data(), own.size());
        throw std::runtime_error("no thread to hold");
    }
    for (int attempt = 0; attempt < kHoldAttempts && !held_; ++attempt) {
        SuspendThread(thread_);
        CONTEXT context{};
        context.ContextFlags = CONTEXT_CONTROL;
        held_ = GetThreadContext(thread_, &context) && context.Rip == at;
        if (!held_) {
            ResumeThread(thread_);
            Sleep(1);
        }
    }
    // Held, it stays suspended on the instruction; else it runs through.
    write_code(at, own.data(), own.size());
    // A thread that was not held is already running, so release() must not resume it.
    released_ = !held_;
}

HeldThread::~HeldThread() {
    // Needed first: the wait below would never end on a suspended thread.
    release();
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
}

void HeldThread::release() {
    if (!released_) {
        released_ = true;
        ResumeThread(thread_);
    }
}

bool HeldThread::finish(DWORD milliseconds) {
    return WaitForSingleObject(thread_, milliseconds) == WAIT_OBJECT_0 && returned_.load();
}

DWORD WINAPI HeldThread::run(void* self) {
    auto* held = static_cast<HeldThread*>(self);
    held->call_();
    held->returned_ = true;
    return 0;
}

} // namespace ampleform::testing
