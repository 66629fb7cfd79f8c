/*
 * Puts two pieces of machine code into the game image and records what arrives through them. A
 * call enters at the thunk, jumps to the routine, and the routine calls store with the
 * LevelReport's address added as fifth argument; set_stat takes this same path. That address is
 * baked into the code, so the object must outlive every call through the thunk. One mutex guards
 * the stats and the call list, while the storm count is atomic and does without it.
 */
#include "level_report.h"

#include <cstring>

namespace standin {
namespace {

constexpr std::size_t kJumpSize = 5; // E9 and its displacement

// Each thread has its own flag; once set it stays set until the thread ends.
thread_local bool t_storm_thread = false;

// push rbx / sub rsp, 30h, then self as the fifth argument of the C++ part,
// whose result the routine returns.
void place_routine(GameImage& image, const void* handler, const void* self) {
    CodeBuilder code(image.address(kLevelReportRoutineOffset));
    code.begin_function();
    code.push(Reg::rbx);
    // 0x20 bytes are the shadow space the callee may use, and the fifth argument lies right above
    // it. On entry rsp is 8 past a 16-byte boundary; the push evens that out and 0x30 keeps it
    // even, as the call requires.
    code.sub_rsp(0x30);
    code.end_prologue();
    // Everything goes through rax because rcx, rdx, r8 and r9 still hold the caller's four
    // arguments, which must reach the handler unchanged.
    code.mov(Reg::rax, reinterpret_cast<std::uintptr_t>(self));
    code.bytes({0x48, 0x89, 0x44, 0x24, 0x20}); // mov [rsp+20h], rax
    code.mov(Reg::rax, reinterpret_cast<std::uintptr_t>(handler));
    code.call(Reg::rax);
    code.nop(); // the call returns to an instruction, not into the epilogue
    code.add_rsp(0x30);
    code.pop(Reg::rbx);
    code.ret();
    code.end_function();
    image.place(code);
}

// E9 and the displacement to the routine, then breakpoints.
StatRoutine place_thunk(GameImage& image) {
    CodeBuilder code(image.address(kLevelReportThunkOffset));
    // Counted from the end of the jump: 0x3336210 - 0x447CC95 is -0x1146A85. The unsigned
    // subtraction wraps, and the cast to 32 bits gives the negative distance.
    const auto displacement = static_cast<std::int32_t>(kLevelReportRoutineOffset -
                                                        (kLevelReportThunkOffset + kJumpSize));
    std::uint8_t jump[kJumpSize] = {0xE9};
    std::memcpy(jump + 1, &displacement, sizeof displacement);
    code.bytes(jump);
    while (code.size() < kLevelReportThunkSize) {
        code.bytes({0xCC});
    }
    image.place(code);
    return reinterpret_cast<StatRoutine>(code.origin());
}

} // namespace

void mark_stat_storm_thread() {
    t_storm_thread = true;
}

LevelReport::LevelReport(GameImage& image) {
    place_routine(image, reinterpret_cast<const void*>(&store), this);
    thunk_ = place_thunk(image);
}

std::uint64_t LevelReport::set_stat(std::uint32_t owner, std::uint32_t stat, std::uint32_t value,
                                    std::uint64_t fourth) const {
    return thunk_(owner, stat, value, fourth);
}

std::optional<std::uint32_t> LevelReport::stat(std::uint32_t owner, std::uint32_t stat) const {
    std::lock_guard lock(mutex_);
    const auto found = stats_.find({owner, stat});
    // No value means the stat was not set by an unmarked thread, which differs from a stat set to
    // 0.
    if (found == stats_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<StatCall> LevelReport::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void LevelReport::clear_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

std::uint64_t LevelReport::store(std::uint32_t owner, std::uint32_t stat, std::uint32_t value,
                                 std::uint64_t fourth, LevelReport* self) {
    // Decided before the lock is taken, so a storm neither waits for the mutex nor makes the call
    // list grow.
    if (t_storm_thread) {
        self->storm_calls_.fetch_add(1);
        return kStored;
    }
    std::lock_guard lock(self->mutex_);
    // A later value replaces the earlier one here, while the call list keeps both in order.
    self->stats_[{owner, stat}] = value;
    self->calls_.push_back({owner, stat, value, fourth});
    return kStored;
}

} // namespace standin
