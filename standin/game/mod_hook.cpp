/*
 * Diverts a routine to a detour and keeps a way to run it as it was. The constructor saves the
 * displaced bytes, builds relay and trampoline in one block near the routine, and writes the jump
 * over the routine last, so a call that takes the jump finds both complete. remove puts the saved
 * bytes back but leaves the block in place, so the trampoline stays usable until the destructor
 * frees it.
 */
#include "mod_hook.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <windows.h>

namespace standin {
namespace {

constexpr std::size_t kRelativeJumpSize = 5;
constexpr std::size_t kIndirectJumpSize = 6; // FF 25 and a 32-bit displacement
constexpr std::size_t kBlockSize = 0x1000;
// The relay before it takes 14 bytes, a 6-byte jump and its 8-byte target, and so ends below the
// trampoline.
constexpr std::size_t kTrampolineOffset = 0x20;
// Hook libraries look for free memory within reach of a 32-bit displacement.
constexpr std::uintptr_t kReach = 0x40000000;
// VirtualAlloc rounds the address of a reservation down to a multiple of this, so finer steps
// would try the same places again.
constexpr std::uintptr_t kAllocationGranularity = 0x10000;

bool is_indirect_jump(const std::uint8_t* code) {
    return code[0] == 0xFF && code[1] == 0x25;
}

std::int32_t displacement(std::uintptr_t from, std::uintptr_t to) {
    // The unsigned difference wraps and the cast gives it its sign: from 0x2000 to 0x1000 is
    // -0x1000.
    const auto distance = static_cast<std::int64_t>(to - from);
    if (distance < std::numeric_limits<std::int32_t>::min() ||
        distance > std::numeric_limits<std::int32_t>::max()) {
        throw std::runtime_error("out of reach of a 32-bit displacement");
    }
    return static_cast<std::int32_t>(distance);
}

// jmp [rip+0] and the target after it.
void put_absolute_jump(std::uint8_t* at, std::uintptr_t target) {
    const std::uint8_t jump[] = {0xFF, 0x25, 0, 0, 0, 0};
    std::memcpy(at, jump, sizeof jump);
    std::memcpy(at + sizeof jump, &target, sizeof target);
}

std::uint8_t* allocate_near(std::uintptr_t routine) {
    const std::uintptr_t start = routine & ~(kAllocationGranularity - 1);
    // Tries below and above in turn, ever farther out. For a routine at 0x140012345 the start is
    // 0x140010000, and the first candidates are 0x140000000 and 0x140020000. An occupied place
    // makes VirtualAlloc return null, and the search goes on.
    for (std::uintptr_t step = kAllocationGranularity; step < kReach;
         step += kAllocationGranularity) {
        for (const std::uintptr_t candidate : {start - step, start + step}) {
            void* block = VirtualAlloc(reinterpret_cast<void*>(candidate), kBlockSize,
                                       MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
            if (block != nullptr) {
                return static_cast<std::uint8_t*>(block);
            }
        }
    }
    throw std::runtime_error("no free memory near the routine");
}

void write_code(std::uintptr_t at, const std::uint8_t* bytes, std::size_t length) {
    void* target = reinterpret_cast<void*>(at);
    DWORD previous = 0;
    if (!VirtualProtect(target, length, PAGE_EXECUTE_READWRITE, &previous)) {
        throw std::runtime_error("routine not writable");
    }
    std::memcpy(target, bytes, length);
    VirtualProtect(target, length, previous, &previous);
    FlushInstructionCache(GetCurrentProcess(), target, length);
}

} // namespace

ModHook::ModHook(std::uintptr_t routine, std::size_t displaced, const void* detour)
    : routine_(routine) {
    const auto* code = reinterpret_cast<const std::uint8_t*>(routine);
    const bool relocated_jump = is_indirect_jump(code);
    // Fewer than 5 bytes can't hold the jump. An indirect jump must be displaced alone, because
    // the relocation below rebuilds that one instruction and copies nothing behind it.
    if (displaced < kRelativeJumpSize || (relocated_jump && displaced != kIndirectJumpSize)) {
        throw std::invalid_argument("not whole instructions this hook can displace");
    }
    displaced_.assign(code, code + displaced);
    block_ = allocate_near(routine);

    put_absolute_jump(block_, reinterpret_cast<std::uintptr_t>(detour));
    std::uint8_t* trampoline = block_ + kTrampolineOffset;
    const auto trampoline_at = reinterpret_cast<std::uintptr_t>(trampoline);
    if (relocated_jump) {
        // The jump reads its target where it read it in place; being a jump,
        // nothing runs after it.
        std::int32_t read_from = 0;
        std::memcpy(&read_from, code + 2, sizeof read_from);
        // A rip-relative displacement counts from the end of its instruction. With the routine at
        // 0x1000 and a displacement of 0x20 the slot is 0x1026; from a trampoline at 0x5020 it is
        // reached with 0x1026 - 0x5026, or -0x4000.
        const std::uintptr_t target_slot = routine + kIndirectJumpSize + read_from;
        const std::int32_t relocated = displacement(trampoline_at + kIndirectJumpSize, target_slot);
        trampoline[0] = 0xFF;
        trampoline[1] = 0x25;
        std::memcpy(trampoline + 2, &relocated, sizeof relocated);
    } else {
        std::memcpy(trampoline, displaced_.data(), displaced);
        // Goes on at the first instruction left intact, since the start of the routine now leads
        // to the detour.
        put_absolute_jump(trampoline + displaced, routine + displaced);
    }
    FlushInstructionCache(GetCurrentProcess(), block_, kBlockSize);

    // Bytes beyond the 5 of the jump become breakpoints, so running into the rest of a cut
    // instruction stops at once.
    std::vector<std::uint8_t> jump(displaced, 0xCC);
    jump[0] = 0xE9;
    const std::int32_t to_relay =
        displacement(routine + kRelativeJumpSize, reinterpret_cast<std::uintptr_t>(block_));
    std::memcpy(jump.data() + 1, &to_relay, sizeof to_relay);
    write_code(routine, jump.data(), jump.size());
    // Set after the write has succeeded, so remove has something to undo exactly when the jump is
    // in place.
    in_ = true;
}

ModHook::~ModHook() {
    remove();
    // Must follow the removal: until then the routine jumps into this block.
    VirtualFree(block_, 0, MEM_RELEASE);
}

std::uintptr_t ModHook::trampoline() const {
    return reinterpret_cast<std::uintptr_t>(block_ + kTrampolineOffset);
}

void ModHook::remove() {
    if (in_) {
        // Writes the bytes found at construction over whatever is there now, so a hook laid over
        // this one later has to come out first.
        write_code(routine_, displaced_.data(), displaced_.size());
        in_ = false;
    }
}

} // namespace standin
