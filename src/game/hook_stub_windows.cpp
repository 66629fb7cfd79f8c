#include "game/code_patcher.h"
#include "game/guarded_memory.h"
#include "game/hook_stub.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <windows.h>

namespace ampleform {
namespace {

constexpr int kInstallAttempts = 20;
constexpr std::uint8_t kNoOperation = 0x90;

// The stub's code: keep the first argument, call the trampoline with every
// argument as it came (so the game's routine runs whole), keep its result,
// count this thread in, call the callback with the first argument unless it
// is 0, count out, return the routine's result. The prologue pushes two
// registers and reserves 0x28 bytes, which the unwind data describes.
struct StubCode {
    std::array<std::uint8_t, sizeof(HookStub::code)> bytes{};
    std::size_t size = 0;
    std::size_t prologue_size = 0;

    constexpr void put(std::initializer_list<std::uint8_t> raw) {
        for (const std::uint8_t byte : raw)
            bytes[size++] = byte;
    }
    // An instruction that ends in a 32-bit displacement to a field of the stub.
    constexpr void to_field(std::initializer_list<std::uint8_t> opcode, std::size_t field) {
        put(opcode);
        const std::size_t end = offsetof(HookStub, code) + size + 4;
        const auto displacement = static_cast<std::uint32_t>(static_cast<std::int64_t>(field) -
                                                             static_cast<std::int64_t>(end));
        put({static_cast<std::uint8_t>(displacement), static_cast<std::uint8_t>(displacement >> 8),
             static_cast<std::uint8_t>(displacement >> 16),
             static_cast<std::uint8_t>(displacement >> 24)});
    }
};

constexpr StubCode make_stub_code() {
    StubCode code;
    code.put({0x53});                   // push rbx
    code.put({0x56});                   // push rsi
    code.put({0x48, 0x83, 0xEC, 0x28}); // sub rsp, 28h
    code.prologue_size = code.size;
    code.put({0x48, 0x89, 0xCB});                                    // mov rbx, rcx
    code.to_field({0xFF, 0x15}, offsetof(HookStub, trampoline));     // call [trampoline]
    code.put({0x48, 0x89, 0xC6});                                    // mov rsi, rax
    code.to_field({0xF0, 0xFF, 0x05}, offsetof(HookStub, in_use));   // lock inc [in_use]
    code.to_field({0x48, 0x8B, 0x05}, offsetof(HookStub, callback)); // mov rax, [callback]
    code.put({0x48, 0x85, 0xC0});                                    // test rax, rax
    code.put({0x74, 0x05});                                          // jz over the call
    code.put({0x48, 0x89, 0xD9});                                    // mov rcx, rbx
    code.put({0xFF, 0xD0});                                          // call rax
    code.to_field({0xF0, 0xFF, 0x0D}, offsetof(HookStub, in_use));   // lock dec [in_use]
    code.put({0x48, 0x89, 0xF0});                                    // mov rax, rsi
    code.put({0x48, 0x83, 0xC4, 0x28});                              // add rsp, 28h
    code.put({0x5E});                                                // pop rsi
    code.put({0x5B});                                                // pop rbx
    code.put({0xC3});                                                // ret
    return code;
}

constexpr StubCode kStubCode = make_stub_code();
static_assert(kStubCode.size <= sizeof(HookStub::code), "the code ends before the trampoline");

// UNWIND_INFO version 1: the prologue's size, three codes in reverse order of
// the prologue (the stack reservation, push rsi, push rbx), padded to an even
// count of slots.
constexpr std::uint8_t kAllocSmall = 2, kPushNonvolatile = 0, kRbx = 3, kRsi = 6;
constexpr std::uint8_t kUnwindInfo[sizeof(HookStub::unwind_info)] = {
    1, static_cast<std::uint8_t>(kStubCode.prologue_size),
    3, 0,
    6, kAllocSmall | (0x28 / 8 - 1) << 4,
    2, kPushNonvolatile | kRsi << 4,
    1, kPushNonvolatile | kRbx << 4,
    0, 0};

// The routine's first bytes as this stub patches them.
std::array<std::uint8_t, CodeHook::kLongestSite> patch_for(const HookStub* stub,
                                                           std::size_t length) {
    std::array<std::uint8_t, CodeHook::kLongestSite> patch{};
    std::fill_n(patch.begin(), length, kNoOperation);
    const auto jump = absolute_jump(reinterpret_cast<std::uintptr_t>(stub->code));
    std::copy(jump.begin(), jump.end(), patch.begin());
    return patch;
}

} // namespace

StubInstall MarkedHook::install(std::uintptr_t address, Callback callback) {
    if (stub() == nullptr) {
        if (HookStub* adopted = adoptable(address))
            stub_.store(adopted, std::memory_order_release);
    }
    HookStub* stub = this->stub();
    StubInstall outcome;
    if (stub == nullptr || stub->patched.load(std::memory_order_acquire) == 0) {
        if (!bytes_are_at(address, site_.required.data(), length()))
            return {HookResult::site_differs, false};
        if (stub == nullptr) {
            stub = make_stub(address);
            if (stub == nullptr)
                return {HookResult::no_stub_memory, false};
            publish_marker(marker_variable_, reinterpret_cast<std::uintptr_t>(stub));
            stub_.store(stub, std::memory_order_release);
        }
        const auto patch = patch_for(stub, length());
        const PatchResult written = patch_code_attempts(kInstallAttempts, address, patch.data(),
                                                        length(), site_.required.data());
        if (written != PatchResult::written)
            return {cause_of(written), false};
        stub->patched.store(1, std::memory_order_release);
        outcome.patched_now = true;
    } else if (!bytes_are_at(address, patch_for(stub, length()).data(), length())) {
        return {HookResult::not_our_patch, false};
    }
    stub->callback.exchange(reinterpret_cast<std::uint64_t>(callback), std::memory_order_acq_rel);
    return outcome;
}

bool MarkedHook::calls(Callback callback) const {
    const HookStub* stub = this->stub();
    return stub != nullptr && stub->patched.load(std::memory_order_acquire) != 0 &&
           stub->callback.load(std::memory_order_acquire) ==
               reinterpret_cast<std::uint64_t>(callback);
}

HookRemoval MarkedHook::silence() {
    HookStub* stub = this->stub();
    if (stub == nullptr)
        return {};
    stub->callback.exchange(0, std::memory_order_acq_rel);
    return wait_until_unused(stub->in_use, in_use_reason_);
}

// The marker may name anything: only a committed, readable page that starts
// with the marker and this routine's address is taken.
HookStub* MarkedHook::adoptable(std::uintptr_t address) const {
    const std::uintptr_t named = find_marker(marker_variable_);
    if (!is_readable(named, kHookStubHeadSize))
        return nullptr;
    struct {
        char marker[8];
        std::uint64_t routine;
    } head{};
    if (!safe_read(named, &head, sizeof head) ||
        std::memcmp(head.marker, kHookStubMarker, sizeof head.marker) != 0 ||
        head.routine != address)
        return nullptr;
    return reinterpret_cast<HookStub*>(named);
}

HookStub* MarkedHook::make_stub(std::uintptr_t address) const {
    auto* page = static_cast<std::uint8_t*>(
        VirtualAlloc(nullptr, kHookStubSize, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
    if (page == nullptr)
        return nullptr;
    auto* stub = new (page) HookStub{};
    std::memcpy(stub->marker, kHookStubMarker, sizeof stub->marker);
    stub->routine = address;
    stub->trampoline = reinterpret_cast<std::uintptr_t>(stub->trampoline_code);
    stub->function_entry[0] = offsetof(HookStub, code);
    stub->function_entry[1] = static_cast<std::uint32_t>(offsetof(HookStub, code) + kStubCode.size);
    stub->function_entry[2] = offsetof(HookStub, unwind_info);
    std::memcpy(stub->unwind_info, kUnwindInfo, sizeof kUnwindInfo);
    std::memcpy(stub->code, kStubCode.bytes.data(), kStubCode.size);
    std::memcpy(stub->trampoline_code, site_.required.data(), length());
    const auto jump_back = absolute_jump(address + length());
    std::memcpy(stub->trampoline_code + length(), jump_back.data(), jump_back.size());
    FlushInstructionCache(GetCurrentProcess(), page, kHookStubSize);
    static_assert(sizeof(RUNTIME_FUNCTION) == sizeof stub->function_entry);
    RtlAddFunctionTable(reinterpret_cast<PRUNTIME_FUNCTION>(stub->function_entry), 1,
                        reinterpret_cast<DWORD64>(page));
    return stub;
}

} // namespace ampleform
