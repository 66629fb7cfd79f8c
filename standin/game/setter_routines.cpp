#include "setter_routines.h"

#include "body_block.h"

#include <stdexcept>

namespace standin {
namespace {

struct ThreadRole {
    SetterThread role = SetterThread::outside;
    std::size_t storm_line = 0;
};
thread_local ThreadRole current;
std::atomic<std::size_t> g_storm_threads{0};

constexpr Reg kSaved[] = {Reg::r15, Reg::r14, Reg::r13, Reg::r12,
                          Reg::rsi, Reg::rdi, Reg::rbp, Reg::rbx};

// kBodySetterPrologue, then the work: the value
// kept in the frame, the caller's return address (above the 8 pushes and the
// 0x58 bytes) and self as fifth and sixth arguments of the C++ part.
void place_body_setter(GameImage& image, const void* handler, const void* self) {
    CodeBuilder code(image.address(kBodySetterOffset));
    const auto done = code.label();
    code.begin_function();
    for (const Reg reg : kSaved) {
        code.push(reg);
    }
    code.sub_rsp(0x58);
    code.end_prologue();
    code.bytes({0xF3, 0x0F, 0x11, 0x54, 0x24, 0x40});             // movss [rsp+40h], xmm2
    code.bytes({0x48, 0x8B, 0x84, 0x24, 0x98, 0x00, 0x00, 0x00}); // mov rax, [rsp+98h]
    code.bytes({0x48, 0x89, 0x44, 0x24, 0x20});                   // mov [rsp+20h], rax
    code.mov(Reg::rax, reinterpret_cast<std::uintptr_t>(self));
    code.bytes({0x48, 0x89, 0x44, 0x24, 0x28}); // mov [rsp+28h], rax
    code.mov(Reg::rax, reinterpret_cast<std::uintptr_t>(handler));
    code.call(Reg::rax);
    code.bytes({0x48, 0x85, 0xC0}); // test rax, rax
    code.je(done);
    code.bytes({0xF3, 0x0F, 0x10, 0x44, 0x24, 0x40}); // movss xmm0, [rsp+40h]
    code.bytes({0xF3, 0x0F, 0x11, 0x00});             // movss [rax], xmm0
    code.bytes({0xB8, 0x01, 0x00, 0x00, 0x00});       // mov eax, 1
    code.bind(done);
    code.add_rsp(0x58);
    for (auto reg = std::rbegin(kSaved); reg != std::rend(kSaved); ++reg) {
        code.pop(*reg);
    }
    code.ret();
    code.end_function();
    image.place(code);
}

// A small function of the game whose call to the setter returns to the site;
// the arguments pass through untouched.
BodySetter place_call_site(GameImage& image, std::uint64_t return_offset) {
    CodeBuilder code(image.address(return_offset - kCallSiteLeadIn));
    code.begin_function();
    code.sub_rsp(0x28);
    code.end_prologue();
    code.call(image.address(kBodySetterOffset));
    if (code.here() != image.address(return_offset)) {
        throw std::logic_error("setter call does not return to its site");
    }
    code.nop(); // the call returns to an instruction, not into the epilogue
    code.add_rsp(0x28);
    code.ret();
    code.end_function();
    image.place(code);
    return reinterpret_cast<BodySetter>(code.origin());
}

} // namespace

void mark_setter_thread(SetterThread role) {
    current.role = role;
    if (role == SetterThread::storm) {
        current.storm_line = g_storm_threads.fetch_add(1) % kStormLines;
    }
}

SetterRoutines::SetterRoutines(GameImage& image, const GameHeap& heap,
                               const RoutineSwitches& switches)
    : heap_(heap), switches_(switches) {
    place_body_setter(image, reinterpret_cast<const void*>(&value_slot), this);
    own_values_site_ = place_call_site(image, kOwnValuesCallSite);
    muscle_values_site_ = place_call_site(image, kMuscleValuesCallSite);
}

std::uint64_t SetterRoutines::apply(const BodyWrite& write) const {
    const BodySetter site =
        write.site == ApplySite::muscle ? muscle_values_site_ : own_values_site_;
    return site(write.block, write.id, write.value, write.fourth);
}

std::uint64_t SetterRoutines::storm_calls() const {
    std::uint64_t calls = 0;
    for (const StormCount& line : storm_calls_) {
        calls += line.calls.load();
    }
    return calls;
}

std::vector<SetterCall> SetterRoutines::calls() const {
    std::lock_guard lock(calls_mutex_);
    return calls_;
}

void SetterRoutines::clear_calls() {
    std::lock_guard lock(calls_mutex_);
    calls_.clear();
}

// The block is read before any lock is taken: a fault on a bad block then
// leaves nothing locked behind the guard that catches it.
float* SetterRoutines::value_slot(std::byte* block, std::uint32_t id, float value,
                                  std::uint64_t fourth, std::uintptr_t caller,
                                  SetterRoutines* self) {
    float* slot = float_value_slot(block, id);
    self->switches_.run_probe();
    const ThreadRole& thread = current;
    if (thread.role == SetterThread::storm) {
        self->storm_calls_[thread.storm_line].calls.fetch_add(1, std::memory_order_relaxed);
    } else {
        std::lock_guard lock(self->calls_mutex_);
        self->calls_.push_back(
            {block, id, value, fourth, caller, thread.role == SetterThread::game});
    }
    if (thread.role == SetterThread::outside && self->switches_.faults(Routine::body_setter)) {
        return reinterpret_cast<float*>(self->heap_.unmapped_page());
    }
    return slot;
}

} // namespace standin
