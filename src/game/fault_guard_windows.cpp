#include "game/fault_guard.h"

#include <atomic>
#include <windows.h>

// The copy and the call trampoline are assembly, so that the handler knows
// exactly which instructions may fault and where each goes on after a fault.
extern "C" {
// Copies length bytes; 1, or 0 when resumed at ampleform_guarded_copy_fault.
int ampleform_guarded_copy(void* destination, std::uintptr_t source, std::size_t length);
void ampleform_guarded_copy_fault();
// Captures its own context into resume, then calls body(data); 1, or 0 when
// resumed at ampleform_guarded_invoke_fault with that context.
int ampleform_guarded_invoke(void (*body)(void*), void* data, CONTEXT* resume);
void ampleform_guarded_invoke_fault();
}

// The copy is a leaf that touches no stack, so a fault anywhere inside it can
// go on at its failure exit. Eight bytes at a time, then the rest bytewise.
asm(R"(
    .text
    .p2align 4
    .globl ampleform_guarded_copy
    .def ampleform_guarded_copy; .scl 2; .type 32; .endef
ampleform_guarded_copy:
    cmp $8, %r8
    jb 2f
1:  mov (%rdx), %rax
    mov %rax, (%rcx)
    add $8, %rdx
    add $8, %rcx
    sub $8, %r8
    cmp $8, %r8
    jae 1b
2:  test %r8, %r8
    jz 4f
3:  movzbl (%rdx), %eax
    mov %al, (%rcx)
    inc %rdx
    inc %rcx
    dec %r8
    jnz 3b
4:  mov $1, %eax
    ret
    .globl ampleform_guarded_copy_fault
ampleform_guarded_copy_fault:
    xor %eax, %eax
    ret
)");

// The context captured after the prologue holds the caller's non-volatile
// registers (and body, data in rbx, rsi); resuming it at the failure exit
// leaves through the normal epilogue. Unwind data describes the prologue, so
// exceptions the game handles itself unwind through this frame correctly.
asm(R"(
    .text
    .p2align 4
    .globl ampleform_guarded_invoke
    .def ampleform_guarded_invoke; .scl 2; .type 32; .endef
    .seh_proc ampleform_guarded_invoke
ampleform_guarded_invoke:
    push %rbx
    .seh_pushreg %rbx
    push %rsi
    .seh_pushreg %rsi
    sub $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    mov %rcx, %rbx
    mov %rdx, %rsi
    mov %r8, %rcx
    call *__imp_RtlCaptureContext(%rip)
    mov %rsi, %rcx
    call *%rbx
    mov $1, %eax
    jmp 1f
    .globl ampleform_guarded_invoke_fault
ampleform_guarded_invoke_fault:
    xor %eax, %eax
1:  add $40, %rsp
    pop %rsi
    pop %rbx
    ret
    .seh_endproc
)");

namespace ampleform {
namespace {

// A thread's slot holds the resume context of its innermost guarded call in
// progress. ActiveFrame puts it there and the outer one back however the call
// ends, an exception passing through included. The slot is reached through
// opaque calls, so the context is in memory before the handler can look.
class ActiveFrame {
  public:
    ActiveFrame(DWORD slot, CONTEXT& resume) : slot_(slot), outer_(TlsGetValue(slot)) {
        TlsSetValue(slot_, &resume);
    }
    ~ActiveFrame() { TlsSetValue(slot_, outer_); }
    ActiveFrame(const ActiveFrame&) = delete;
    ActiveFrame& operator=(const ActiveFrame&) = delete;

  private:
    DWORD slot_;
    void* outer_;
};

SRWLOCK g_install_lock = SRWLOCK_INIT;
std::atomic<bool> g_installed{false};
void* g_handler = nullptr;
// A TLS slot, not thread_local: mingw's emulated thread_local may allocate on
// a thread's first use, which must never happen inside the handler.
std::atomic<DWORD> g_slot{TLS_OUT_OF_INDEXES};

// Faults raised by an instruction. Breakpoints and single steps belong to
// debuggers, software exceptions (C++ throws among them) to their handlers.
bool is_hardware_fault(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_GUARD_PAGE:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
        return true;
    default:
        return false;
    }
}

const CONTEXT* active_resume_context() {
    const DWORD slot = g_slot.load(std::memory_order_acquire);
    if (slot == TLS_OUT_OF_INDEXES)
        return nullptr;
    // TlsGetValue clears the last error, which belongs to the faulting code.
    const DWORD error = GetLastError();
    const auto* resume = static_cast<const CONTEXT*>(TlsGetValue(slot));
    SetLastError(error);
    return resume;
}

// The system lifts a page's guard when it reports the violation. The guard is
// its owner's (a game's or the system's), so it goes back on.
void restore_guard(const EXCEPTION_RECORD& record) {
    if (record.NumberParameters < 2)
        return;
    void* address = reinterpret_cast<void*>(record.ExceptionInformation[1]);
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(address, &region, sizeof region) == 0 || region.State != MEM_COMMIT)
        return;
    DWORD old = 0;
    VirtualProtect(address, 1, region.Protect | PAGE_GUARD, &old);
}

// Back in the trampoline as it was right after the capture, with the
// non-volatile registers, the stack pointer and the flags of that moment.
void resume_after_call(CONTEXT& context, const CONTEXT& saved) {
    context.Rsp = saved.Rsp;
    context.Rbx = saved.Rbx;
    context.Rbp = saved.Rbp;
    context.Rsi = saved.Rsi;
    context.Rdi = saved.Rdi;
    context.R12 = saved.R12;
    context.R13 = saved.R13;
    context.R14 = saved.R14;
    context.R15 = saved.R15;
    context.EFlags = saved.EFlags;
    context.FltSave = saved.FltSave;
    context.MxCsr = saved.MxCsr;
    context.Rip = reinterpret_cast<DWORD64>(&ampleform_guarded_invoke_fault);
}

LONG CALLBACK on_exception(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD& record = *info->ExceptionRecord;
    if (!is_hardware_fault(record.ExceptionCode))
        return EXCEPTION_CONTINUE_SEARCH;
    CONTEXT& context = *info->ContextRecord;
    const auto copy_begin = reinterpret_cast<DWORD64>(&ampleform_guarded_copy);
    const auto copy_fault = reinterpret_cast<DWORD64>(&ampleform_guarded_copy_fault);
    if (context.Rip >= copy_begin && context.Rip < copy_fault) {
        context.Rip = copy_fault;
    } else if (const CONTEXT* resume = active_resume_context(); resume && resume->Rip != 0) {
        // Rip is 0 until the trampoline has captured the context.
        resume_after_call(context, *resume);
    } else {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    if (record.ExceptionCode == EXCEPTION_GUARD_PAGE)
        restore_guard(record);
    return EXCEPTION_CONTINUE_EXECUTION;
}

void install() {
    AcquireSRWLockExclusive(&g_install_lock);
    if (!g_installed.load(std::memory_order_relaxed)) {
        // The slot exists before the handler that reads it.
        if (g_slot.load(std::memory_order_relaxed) == TLS_OUT_OF_INDEXES)
            g_slot.store(TlsAlloc(), std::memory_order_release);
        g_handler = AddVectoredExceptionHandler(1, on_exception);
        g_installed.store(g_handler != nullptr, std::memory_order_release);
    }
    ReleaseSRWLockExclusive(&g_install_lock);
}

bool ensure_installed() {
    if (!g_installed.load(std::memory_order_acquire))
        install();
    return g_installed.load(std::memory_order_acquire);
}

// A handler left registered after this code is unmapped would crash the
// process at its next exception anywhere.
struct RemovedAtUnload {
    ~RemovedAtUnload() { remove_fault_guard(); }
} g_removed_at_unload;

} // namespace

bool guarded_copy(void* destination, std::uintptr_t source, std::size_t length) {
    return ensure_installed() && ampleform_guarded_copy(destination, source, length) != 0;
}

bool guarded_invoke(void (*body)(void* data), void* data) {
    if (!ensure_installed())
        return false;
    const DWORD slot = g_slot.load(std::memory_order_acquire);
    if (slot == TLS_OUT_OF_INDEXES)
        return false;
    CONTEXT resume;
    resume.Rip = 0;
    const ActiveFrame active(slot, resume);
    return ampleform_guarded_invoke(body, data, &resume) != 0;
}

void remove_fault_guard() {
    AcquireSRWLockExclusive(&g_install_lock);
    if (g_installed.load(std::memory_order_relaxed)) {
        g_installed.store(false, std::memory_order_release);
        RemoveVectoredExceptionHandler(g_handler);
        g_handler = nullptr;
        const DWORD slot = g_slot.exchange(TLS_OUT_OF_INDEXES, std::memory_order_acq_rel);
        if (slot != TLS_OUT_OF_INDEXES)
            TlsFree(slot);
    }
    ReleaseSRWLockExclusive(&g_install_lock);
}

} // namespace ampleform
