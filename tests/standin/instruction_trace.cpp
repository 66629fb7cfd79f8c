#include "instruction_trace.h"

#include <atomic>
#include <stdexcept>
#include <windows.h>

namespace ampleform::testing {
namespace {

constexpr DWORD kTrapFlag = 0x100;
constexpr std::uint8_t kBreakpoint = 0xCC;
// The longest x86-64 instruction: a call's return address lies at most this
// far past the call.
constexpr std::uintptr_t kLongestInstruction = 15;

// One trace at a time; only its thread's exceptions are looked at.
struct Trace {
    DWORD thread = 0;
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    std::atomic<bool> stepping{false};
    TracedInstructions seen;
    std::uintptr_t planted = 0; // where a breakpoint waits for a call to come back
    std::uint8_t planted_over = 0;

    bool inside(std::uintptr_t address) const { return address >= begin && address < end; }
    void note(std::uintptr_t address) {
        if (seen.first == 0)
            seen.first = address;
        seen.last = address;
    }
};

Trace g_trace;

void write_code_byte(std::uintptr_t address, std::uint8_t value) {
    auto* byte = reinterpret_cast<std::uint8_t*>(address);
    DWORD previous = 0;
    VirtualProtect(byte, 1, PAGE_EXECUTE_READWRITE, &previous);
    *byte = value;
    VirtualProtect(byte, 1, previous, &previous);
    FlushInstructionCache(GetCurrentProcess(), byte, 1);
}

LONG CALLBACK step(EXCEPTION_POINTERS* exception) {
    Trace& trace = g_trace;
    if (GetCurrentThreadId() != trace.thread)
        return EXCEPTION_CONTINUE_SEARCH;
    CONTEXT& context = *exception->ContextRecord;
    const DWORD code = exception->ExceptionRecord->ExceptionCode;

    if (code == EXCEPTION_BREAKPOINT && trace.planted != 0 &&
        (context.Rip == trace.planted || context.Rip == trace.planted + 1)) {
        // Back from a call out: the byte goes back and the stepping goes on.
        write_code_byte(trace.planted, trace.planted_over);
        context.Rip = trace.planted;
        trace.planted = 0;
        trace.note(context.Rip);
        context.EFlags |= kTrapFlag;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (code != EXCEPTION_SINGLE_STEP)
        return EXCEPTION_CONTINUE_SEARCH;
    context.EFlags &= ~kTrapFlag;
    if (!trace.stepping.load())
        return EXCEPTION_CONTINUE_EXECUTION;

    const std::uintptr_t at = context.Rip;
    if (trace.inside(at)) {
        trace.note(at);
        context.EFlags |= kTrapFlag;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (trace.seen.first == 0) { // still on the way in
        context.EFlags |= kTrapFlag;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    // Out of the stretch: a call comes back just past the call instruction,
    // which was the last one seen; anything else left it for good.
    const std::uintptr_t back = *reinterpret_cast<const std::uintptr_t*>(context.Rsp);
    if (trace.inside(back) && back > trace.seen.last &&
        back <= trace.seen.last + kLongestInstruction) {
        trace.planted = back;
        trace.planted_over = *reinterpret_cast<const std::uint8_t*>(back);
        write_code_byte(back, kBreakpoint);
    } else {
        trace.stepping = false;
    }
    return EXCEPTION_CONTINUE_EXECUTION;
}

void set_trap_flag() {
    asm volatile("pushfq\n\torq $0x100, (%%rsp)\n\tpopfq" ::: "memory", "cc");
}

} // namespace

TracedInstructions trace_instructions(std::uintptr_t begin, std::uintptr_t end,
                                      const std::function<void()>& call) {
    Trace& trace = g_trace;
    trace.begin = begin;
    trace.end = end;
    trace.seen = {};
    trace.planted = 0;
    void* handler = AddVectoredExceptionHandler(1, &step);
    if (handler == nullptr)
        throw std::runtime_error("no exception handler for the trace");
    struct Run {
        const std::function<void()>* call;
    } run{&call};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* data) -> DWORD {
            g_trace.thread = GetCurrentThreadId();
            g_trace.stepping = true;
            set_trap_flag();
            (*static_cast<Run*>(data)->call)();
            g_trace.stepping = false;
            return 0;
        },
        &run, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    RemoveVectoredExceptionHandler(handler);
    if (trace.planted != 0) {
        write_code_byte(trace.planted, trace.planted_over);
        throw std::runtime_error("a call out of the traced code never came back");
    }
    return trace.seen;
}

} // namespace ampleform::testing
