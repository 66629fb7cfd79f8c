/*
 * Parks one thread inside the system's file open. The constructor starts a suspended thread,
 * points the NtCreateFile import behind CreateFileW at a detour, lets the thread run into it and
 * puts the import back. The thread then waits in hold() until release, abandon or the destructor
 * signals go_, and the open either goes on or ends with its thread.
 */
#include "held_file_open.h"

#include "import_table.h"

#include <stdexcept>

namespace standin {
namespace {

using NtCreateFileRoutine = LONG(NTAPI*)(HANDLE*, ACCESS_MASK, void*, void*, LARGE_INTEGER*, ULONG,
                                         ULONG, ULONG, ULONG, void*, ULONG);

constexpr DWORD kHoldLimitMs = 10000;

// One held open at a time; every other open goes straight on to the system.
std::atomic<HeldFileOpen*> g_held{nullptr};
// Kept after the import is restored, because the held thread still makes its call through it.
std::atomic<NtCreateFileRoutine> g_system_routine{nullptr};

// Where CreateFileW calls the system's file open.
ImportEntry file_open_import() {
    HMODULE module = GetModuleHandleW(L"kernelbase.dll");
    if (module == nullptr)
        module = GetModuleHandleW(L"kernel32.dll");
    const std::vector<ImportEntry> entries = imports_of(module, "ntdll.dll", "NtCreateFile");
    if (entries.empty())
        throw std::runtime_error("CreateFileW's module does not import NtCreateFile");
    return entries.front();
}

} // namespace

HeldFileOpen::HeldFileOpen(std::wstring path)
    : path_(std::move(path)), entered_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      go_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    const ImportEntry entry = file_open_import();
    DWORD thread_id = 0;
    thread_ =
        CreateThread(nullptr, 0, &HeldFileOpen::thread_main, this, CREATE_SUSPENDED, &thread_id);
    if (thread_ == nullptr || g_held.exchange(this) != nullptr)
        throw std::logic_error("cannot hold an open now");
    thread_id_.store(thread_id);
    // Stored before the import changes: from then on an open by another thread may enter the
    // detour and needs this address.
    g_system_routine.store(reinterpret_cast<NtCreateFileRoutine>(*entry));
    write_import(entry, reinterpret_cast<std::uintptr_t>(&HeldFileOpen::held_nt_create_file));
    ResumeThread(thread_);
    const DWORD waited = WaitForSingleObject(entered_, kHoldLimitMs);
    // Only the held thread needed the detour, and it is inside it now.
    write_import(entry, reinterpret_cast<std::uintptr_t>(g_system_routine.load()));
    if (waited != WAIT_OBJECT_0) {
        // Signals go_ in advance, so a late thread passes through hold() without stopping, and
        // waits for its end before g_held is cleared.
        release();
        g_held.store(nullptr);
        throw std::runtime_error("the open never reached the system");
    }
}

HeldFileOpen::~HeldFileOpen() {
    // Waits for the thread to end, so nothing uses the events when they are closed. After an
    // earlier release or abandon it does nothing.
    release();
    g_held.store(nullptr);
    CloseHandle(entered_);
    CloseHandle(go_);
}

void HeldFileOpen::release() {
    let_go(false);
}

void HeldFileOpen::abandon() {
    let_go(true);
}

void HeldFileOpen::let_go(bool end_thread) {
    if (thread_ == nullptr)
        return;
    // Stored before the signal, because the held thread reads it as soon as it wakes.
    end_thread_.store(end_thread);
    SetEvent(go_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
}

void HeldFileOpen::hold() {
    SetEvent(entered_);
    WaitForSingleObject(go_, INFINITE);
    // Ending the thread here means the system's routine is never called for this open; otherwise
    // hold() returns and the open proceeds.
    if (end_thread_.load())
        ExitThread(0);
}

DWORD WINAPI HeldFileOpen::thread_main(void* self) {
    const auto* held = static_cast<const HeldFileOpen*>(self);
    // OPEN_ALWAYS creates a missing file, so a released open can leave a new file behind.
    const HANDLE file = ::CreateFileW(held->path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return 0;
}

LONG NTAPI HeldFileOpen::held_nt_create_file(HANDLE* file, ACCESS_MASK access, void* attributes,
                                             void* io, LARGE_INTEGER* size, ULONG file_attributes,
                                             ULONG share, ULONG disposition, ULONG options,
                                             void* extended, ULONG extended_length) {
    HeldFileOpen* const held = g_held.load();
    // The import is shared by the whole process, so the thread id picks out the one open to hold.
    if (held != nullptr && GetCurrentThreadId() == held->thread_id_.load())
        held->hold();
    return g_system_routine.load()(file, access, attributes, io, size, file_attributes, share,
                                   disposition, options, extended, extended_length);
}

} // namespace standin
