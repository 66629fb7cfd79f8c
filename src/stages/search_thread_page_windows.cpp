#include "stages/search_thread_page.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace ampleform {
namespace {

constexpr std::size_t kPageSize = 0x1000;

// The entry routine: sub rsp, 28h / mov eax, 1 / mov ecx, 2 /
// lock cmpxchg [state], ecx / jne done / call [routine] / done: xor eax, eax /
// add rsp, 28h / ret. The two rip-relative displacements are filled in.
constexpr std::array<std::uint8_t, 37> kEntryCode = {
    0x48, 0x83, 0xEC, 0x28,                         // sub rsp, 28h
    0xB8, 0x01, 0x00, 0x00, 0x00,                   // mov eax, 1
    0xB9, 0x02, 0x00, 0x00, 0x00,                   // mov ecx, 2
    0xF0, 0x0F, 0xB1, 0x0D, 0x00, 0x00, 0x00, 0x00, // lock cmpxchg [rip+disp32], ecx
    0x75, 0x06,                                     // jne done
    0xFF, 0x15, 0x00, 0x00, 0x00, 0x00,             // call [rip+disp32]
    0x31, 0xC0,                                     // done: xor eax, eax
    0x48, 0x83, 0xC4, 0x28,                         // add rsp, 28h
    0xC3,                                           // ret
};
constexpr std::size_t kStateDisplacement = 18;   // ends at 22, the jne
constexpr std::size_t kRoutineDisplacement = 26; // ends at 30

// UNWIND_INFO version 1: a prologue of 4 bytes, one unwind code, no frame
// register; the code, at the prologue's end, is a small allocation of 28h
// (operation 2, info 28h / 8 - 1); padded to an even count of slots.
constexpr std::array<std::uint8_t, 8> kEntryUnwind = {0x01, 0x04, 0x01, 0x00,
                                                      0x04, 0x42, 0x00, 0x00};

void put_displacement(std::uint8_t* code, std::size_t at, const void* target) {
    const auto next = reinterpret_cast<std::intptr_t>(code + at + 4);
    const auto displacement =
        static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(target) - next);
    std::memcpy(code + at, &displacement, sizeof displacement);
}

} // namespace

struct SearchThreadPage::Layout {
    std::uint32_t state;
    std::uint32_t unused;
    std::uint64_t routine;
    RUNTIME_FUNCTION function;
    alignas(4) std::uint8_t unwind[kEntryUnwind.size()];
    alignas(16) std::uint8_t code[kEntryCode.size()];
};

std::optional<SearchThreadPage> SearchThreadPage::make(void (*routine)()) {
    static_assert(sizeof(Layout) <= kPageSize);
    void* memory =
        VirtualAlloc(nullptr, kPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
    if (memory == nullptr)
        return std::nullopt;
    auto& parts = *static_cast<Layout*>(memory);
    parts.state = kSearchIdle;
    parts.routine = reinterpret_cast<std::uint64_t>(routine);
    std::memcpy(parts.unwind, kEntryUnwind.data(), kEntryUnwind.size());
    std::memcpy(parts.code, kEntryCode.data(), kEntryCode.size());
    put_displacement(parts.code, kStateDisplacement, &parts.state);
    put_displacement(parts.code, kRoutineDisplacement, &parts.routine);

    const auto base = reinterpret_cast<std::uintptr_t>(memory);
    parts.function.BeginAddress = static_cast<DWORD>(offsetof(Layout, code));
    parts.function.EndAddress = static_cast<DWORD>(offsetof(Layout, code) + kEntryCode.size());
    parts.function.UnwindData = static_cast<DWORD>(offsetof(Layout, unwind));
    RtlAddFunctionTable(&parts.function, 1, base);
    FlushInstructionCache(GetCurrentProcess(), memory, kPageSize);
    return SearchThreadPage(&parts);
}

std::atomic_ref<std::uint32_t> SearchThreadPage::state() const {
    return std::atomic_ref<std::uint32_t>(layout_->state);
}

LPTHREAD_START_ROUTINE SearchThreadPage::entry() const {
    return reinterpret_cast<LPTHREAD_START_ROUTINE>(layout_->code);
}

} // namespace ampleform
