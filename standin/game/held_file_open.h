// A file open held inside the system: a thread of its own opens a file
// through the executable's CreateFileW import and stops in the system's
// NtCreateFile, below every hook on CreateFileW, for as long as a test needs
// a thread inside those hooks.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <windows.h>

namespace standin {

class HeldFileOpen {
  public:
    // Returns once the thread is held.
    explicit HeldFileOpen(std::wstring path);
    ~HeldFileOpen();
    HeldFileOpen(const HeldFileOpen&) = delete;
    HeldFileOpen& operator=(const HeldFileOpen&) = delete;

    // The open goes on and returns through whatever called it.
    void release();
    // The thread ends where it is held, for when the code that called the
    // system is gone and must never be returned to.
    void abandon();

  private:
    static DWORD WINAPI thread_main(void* self);
    static LONG NTAPI held_nt_create_file(HANDLE*, ACCESS_MASK, void*, void*, LARGE_INTEGER*, ULONG,
                                          ULONG, ULONG, ULONG, void*, ULONG);
    void hold();
    void let_go(bool end_thread);

    std::wstring path_;
    HANDLE thread_ = nullptr;
    std::atomic<DWORD> thread_id_{0};
    HANDLE entered_ = nullptr;
    HANDLE go_ = nullptr;
    std::atomic<bool> end_thread_{false};
};

} // namespace standin
