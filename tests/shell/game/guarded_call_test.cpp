/*
 * Makes calls fault on purpose and checks that the guard ends just the guarded call, hands the
 * caller back its registers, and leaves other faults to the next handler. The assembly routines
 * supply the faults and compare the registers before and after. ProbeHandler registers a second
 * handler behind the guard's and counts the probe faults that reach it, so a count that stays put
 * means the guard took the fault. Cases on the process's fault flag run in child processes, and
 * the remaining ones cover removing the guard, unloading a module that holds one, and
 * call_guarded().
 */
#include "game/binding.h"
#include "game/fault_guard.h"
#include "game/guarded_call.h"
#include "game/guarded_memory.h"
#include "testbed/executable_memory.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <windows.h>

extern "C" {
// Sets every non-volatile register, the stack pointer and the direction flag
// to junk, then reads address 0x10, where nothing is ever mapped.
void shell_test_clobber_and_fault(void*);
// Loads known values into every non-volatile register, calls call(argument)
// and returns a bit for each one the call did not give back: bit 0 the stack
// pointer, bits 1..8 rbx rbp rsi rdi r12..r15, bits 9..18 xmm6..xmm15, bit 19
// a set direction flag.
std::uint32_t shell_test_registers_changed(void (*call)(void*), void* argument);
// Reads address 0x10; a handler resumes it at shell_test_probe_resume.
void shell_test_probe();
// A label on the ret inside shell_test_probe, declared as a function only so that its address can
// be taken. Resuming there skips the faulting read and returns to the probe's caller as usual.
void shell_test_probe_resume();
// The stack pointer just before the call. It is kept in a global because neither a register nor a
// stack slot can be relied on when the call itself is under test; so only one thread at a time may
// use shell_test_registers_changed, and not nested.
std::uint64_t shell_test_expected_rsp;
}

// In shell_test_registers_changed the return address, eight pushes and 0xC8 add up to 272 bytes, a
// multiple of 16, which movaps and the call both need. The lowest 0x20 bytes are the shadow space
// the callee may write to, so the saved xmm registers start above them. The checks gather their
// bits in r10d and use only volatile registers as scratch, so they don't disturb what they have
// yet to compare. Each xmm register holds its pattern in both halves, and a difference in either
// sets its bit.
asm(R"(
    .macro shell_test_load_xmm reg, pattern
    movabs $\pattern, %r11
    movq %r11, \reg
    punpcklqdq \reg, \reg
    .endm

    .macro shell_test_expect_gpr reg, pattern, bit
    movabs $\pattern, %r11
    cmp %r11, \reg
    je 0f
    or $\bit, %r10d
0:
    .endm

    .macro shell_test_expect_xmm reg, pattern, bit
    movabs $\pattern, %r11
    movq \reg, %r9
    xor %r11, %r9
    movhlps \reg, %xmm0
    movq %xmm0, %r8
    xor %r11, %r8
    or %r8, %r9
    jz 0f
    or $\bit, %r10d
0:
    .endm

    .text
    .globl shell_test_clobber_and_fault
shell_test_clobber_and_fault:
    movabs $0x0BADC0DE0BADC0DE, %rbx
    mov %rbx, %rbp
    mov %rbx, %rsi
    mov %rbx, %rdi
    mov %rbx, %r12
    mov %rbx, %r13
    mov %rbx, %r14
    mov %rbx, %r15
    shell_test_load_xmm %xmm6, 0x0BADC0DE0BADC0DE
    movdqa %xmm6, %xmm7
    movdqa %xmm6, %xmm8
    movdqa %xmm6, %xmm9
    movdqa %xmm6, %xmm10
    movdqa %xmm6, %xmm11
    movdqa %xmm6, %xmm12
    movdqa %xmm6, %xmm13
    movdqa %xmm6, %xmm14
    movdqa %xmm6, %xmm15
    sub $0x200, %rsp
    std
    mov 0x10, %rax
    cld
    add $0x200, %rsp
    ret

    .globl shell_test_registers_changed
shell_test_registers_changed:
    push %rbx
    push %rbp
    push %rsi
    push %rdi
    push %r12
    push %r13
    push %r14
    push %r15
    sub $0xC8, %rsp
    movaps %xmm6, 0x20(%rsp)
    movaps %xmm7, 0x30(%rsp)
    movaps %xmm8, 0x40(%rsp)
    movaps %xmm9, 0x50(%rsp)
    movaps %xmm10, 0x60(%rsp)
    movaps %xmm11, 0x70(%rsp)
    movaps %xmm12, 0x80(%rsp)
    movaps %xmm13, 0x90(%rsp)
    movaps %xmm14, 0xA0(%rsp)
    movaps %xmm15, 0xB0(%rsp)
    mov %rcx, %rax
    mov %rdx, %rcx
    movabs $0x1111111111111111, %rbx
    movabs $0x2222222222222222, %rbp
    movabs $0x3333333333333333, %rsi
    movabs $0x4444444444444444, %rdi
    movabs $0x5555555555555555, %r12
    movabs $0x6666666666666666, %r13
    movabs $0x7777777777777777, %r14
    movabs $0x8888888888888888, %r15
    shell_test_load_xmm %xmm6, 0x0606060606060606
    shell_test_load_xmm %xmm7, 0x0707070707070707
    shell_test_load_xmm %xmm8, 0x0808080808080808
    shell_test_load_xmm %xmm9, 0x0909090909090909
    shell_test_load_xmm %xmm10, 0x1010101010101010
    shell_test_load_xmm %xmm11, 0x1111111111111111
    shell_test_load_xmm %xmm12, 0x1212121212121212
    shell_test_load_xmm %xmm13, 0x1313131313131313
    shell_test_load_xmm %xmm14, 0x1414141414141414
    shell_test_load_xmm %xmm15, 0x1515151515151515
    mov %rsp, shell_test_expected_rsp(%rip)
    call *%rax
    xor %r10d, %r10d
    cmp shell_test_expected_rsp(%rip), %rsp
    je 0f
    or $0x1, %r10d
0:
    shell_test_expect_gpr %rbx, 0x1111111111111111, 0x2
    shell_test_expect_gpr %rbp, 0x2222222222222222, 0x4
    shell_test_expect_gpr %rsi, 0x3333333333333333, 0x8
    shell_test_expect_gpr %rdi, 0x4444444444444444, 0x10
    shell_test_expect_gpr %r12, 0x5555555555555555, 0x20
    shell_test_expect_gpr %r13, 0x6666666666666666, 0x40
    shell_test_expect_gpr %r14, 0x7777777777777777, 0x80
    shell_test_expect_gpr %r15, 0x8888888888888888, 0x100
    shell_test_expect_xmm %xmm6, 0x0606060606060606, 0x200
    shell_test_expect_xmm %xmm7, 0x0707070707070707, 0x400
    shell_test_expect_xmm %xmm8, 0x0808080808080808, 0x800
    shell_test_expect_xmm %xmm9, 0x0909090909090909, 0x1000
    shell_test_expect_xmm %xmm10, 0x1010101010101010, 0x2000
    shell_test_expect_xmm %xmm11, 0x1111111111111111, 0x4000
    shell_test_expect_xmm %xmm12, 0x1212121212121212, 0x8000
    shell_test_expect_xmm %xmm13, 0x1313131313131313, 0x10000
    shell_test_expect_xmm %xmm14, 0x1414141414141414, 0x20000
    shell_test_expect_xmm %xmm15, 0x1515151515151515, 0x40000
    pushf
    pop %r9
    test $0x400, %r9
    jz 0f
    or $0x80000, %r10d
    cld
0:
    movaps 0x20(%rsp), %xmm6
    movaps 0x30(%rsp), %xmm7
    movaps 0x40(%rsp), %xmm8
    movaps 0x50(%rsp), %xmm9
    movaps 0x60(%rsp), %xmm10
    movaps 0x70(%rsp), %xmm11
    movaps 0x80(%rsp), %xmm12
    movaps 0x90(%rsp), %xmm13
    movaps 0xA0(%rsp), %xmm14
    movaps 0xB0(%rsp), %xmm15
    mov %r10d, %eax
    add $0xC8, %rsp
    pop %r15
    pop %r14
    pop %r13
    pop %r12
    pop %rdi
    pop %rsi
    pop %rbp
    pop %rbx
    ret

    .globl shell_test_probe
shell_test_probe:
    mov 0x10, %rax
    .globl shell_test_probe_resume
shell_test_probe_resume:
    ret
)");

namespace ampleform {
namespace {

// Call it only inside a guard: the routine fills the non-volatile registers with junk and does not
// restore them, so its caller depends on the guard to get them back.
void fault(void*) {
    shell_test_clobber_and_fault(nullptr);
}

// A handler after the guard's: resumes the probe and counts it.
std::atomic<int> g_probes_seen{0};

LONG CALLBACK resume_probe(EXCEPTION_POINTERS* info) {
    // The faulting read is the first instruction of the probe, so its address is the function's
    // own. Faults from elsewhere are passed on uncounted.
    if (info->ContextRecord->Rip != reinterpret_cast<DWORD64>(&shell_test_probe))
        return EXCEPTION_CONTINUE_SEARCH;
    info->ContextRecord->Rip = reinterpret_cast<DWORD64>(&shell_test_probe_resume);
    g_probes_seen.fetch_add(1);
    return EXCEPTION_CONTINUE_EXECUTION;
}

class ProbeHandler {
  public:
    ProbeHandler() {
        // The guard is in place first, so the probe handler comes after it.
        std::uint8_t byte = 0;
        safe_read(reinterpret_cast<std::uintptr_t>(&byte), &byte, 1);
        // The 0 adds the handler at the end of the list, so the guard is asked first and only
        // faults it declines arrive here.
        handler_ = AddVectoredExceptionHandler(0, resume_probe);
        // The counter is shared by the whole process, so it starts over with each ProbeHandler,
        // and two of them must not be alive at once.
        g_probes_seen = 0;
    }
    ~ProbeHandler() { RemoveVectoredExceptionHandler(handler_); }
    int seen() const { return g_probes_seen.load(); }

  private:
    void* handler_;
};

TEST(RunGuarded, RunsTheBodyAndReportsItsEnd) {
    int runs = 0;
    EXPECT_TRUE(run_guarded([](void* data) { ++*static_cast<int*>(data); }, &runs, true));
    EXPECT_EQ(runs, 1);
}

TEST(RunGuarded, GivesTheCallerBackItsRegistersAndStackAfterEveryFault) {
    struct Outcome {
        int completed = 0;
    } outcome;
    const auto call = [](void* data) {
        static_cast<Outcome*>(data)->completed += run_guarded(fault, nullptr, false) ? 1 : 0;
    };
    // Repeated so that a small loss per fault, of stack for example, would add up and show.
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(shell_test_registers_changed(call, &outcome), 0u) << "call " << i;
    }
    EXPECT_EQ(outcome.completed, 0);
}

// The process's fault flag is never cleared, so each case runs in a process of
// its own and tells what it saw by its exit code.
int fault_flag_after(bool (*faulting_call)()) {
    if (fault_flag())
        return 2;
    if (faulting_call())
        return 3;
    return fault_flag() ? 1 : 0;
}

TEST(RunGuardedDeathTest, RaisesTheProcessFaultFlagOnlyWhenAsked) {
    EXPECT_EXIT(std::exit(fault_flag_after([] { return run_guarded(fault, nullptr, true); })),
                ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(std::exit(fault_flag_after([] { return run_guarded(fault, nullptr, false); })),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(fault_flag_after([] {
                    testing::ExecutableMemory code;
                    code.write(0, {0x48, 0x8B, 0x01, 0xC3}); // mov rax, [rcx]; ret
                    // The routine reads from its argument, 0x10, and faults, so call_guarded()
                    // gives 0 and the comparison is false, as a failed run_guarded() would be. The
                    // flag is expected to stay down.
                    return call_guarded(code.address(), 0x10) != 0;
                })),
                ::testing::ExitedWithCode(0), "");
}

TEST(RunGuarded, AFaultInANestedGuardEndsOnlyTheInnerCall) {
    struct Outcome {
        // Both fields start with the opposite of what is expected, so the case can't pass unless
        // the body runs on past the inner call.
        bool inner = true;
        bool after_inner = false;
    } outcome;
    EXPECT_TRUE(run_guarded(
        [](void* data) {
            auto* o = static_cast<Outcome*>(data);
            o->inner = run_guarded(fault, nullptr, false);
            o->after_inner = true;
        },
        &outcome, false));
    EXPECT_FALSE(outcome.inner);
    EXPECT_TRUE(outcome.after_inner);
}

TEST(RunGuarded, LeavesExceptionsTheCalledCodeHandlesItselfToIt) {
    bool caught = false;
    EXPECT_TRUE(run_guarded(
        [](void* data) {
            try {
                // On Windows a C++ throw is offered to vectored handlers before any catch is
                // looked for, so the guard sees it and has to let it go by.
                throw 42;
            } catch (int) {
                *static_cast<bool*>(data) = true;
            }
        },
        &caught, false));
    EXPECT_TRUE(caught);
}

TEST(RunGuarded, PutsTheOuterGuardBackWhenAnExceptionLeavesTheBody) {
    ProbeHandler probes;
    bool caught = false;
    EXPECT_FALSE(run_guarded(
        [](void* data) {
            try {
                // The inner call is left neither by returning nor by a fault, but by unwinding. If
                // its guard stayed current, the probe's fault below would be sent back into a
                // stack frame that no longer exists.
                run_guarded([](void*) { throw 7; }, nullptr, false);
            } catch (int) {
                *static_cast<bool*>(data) = true;
            }
            // The outer guard, not the inner one that is gone, takes this fault.
            shell_test_probe();
        },
        &caught, false));
    EXPECT_TRUE(caught);
    // Zero shows that a guard took the fault, and the false from run_guarded above shows that it
    // was the outer one.
    EXPECT_EQ(probes.seen(), 0);
}

TEST(FaultGuard, LeavesFaultsOutsideGuardedCallsToTheNextHandler) {
    ProbeHandler probes;
    // The code that faulted finds its last error as it left it.
    SetLastError(ERROR_FILE_NOT_FOUND);
    // The handlers run on the faulting thread and share its last error, so whatever the guard does
    // before declining must leave that value as it was.
    shell_test_probe();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(probes.seen(), 1);
    // Inside a guarded call the guard takes the fault first.
    EXPECT_FALSE(run_guarded([](void*) { shell_test_probe(); }, nullptr, false));
    EXPECT_EQ(probes.seen(), 1);
}

TEST(FaultGuard, GuardsOnlyTheThreadMakingTheCall) {
    ProbeHandler probes;
    // The two events fix the order: the guarded body signals inside, the prober then faults and
    // signals probed, and only after that does the body return. The fault thus falls while the
    // other thread's guard is active.
    struct Shared {
        HANDLE inside;
        HANDLE probed;
    } shared{CreateEventW(nullptr, TRUE, FALSE, nullptr),
             CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE prober = CreateThread(
        nullptr, 0,
        [](void* data) -> DWORD {
            auto* s = static_cast<Shared*>(data);
            WaitForSingleObject(s->inside, INFINITE);
            shell_test_probe();
            SetEvent(s->probed);
            return 0;
        },
        &shared, 0, nullptr);
    // While this thread waits inside a guarded call, the other one faults.
    EXPECT_TRUE(run_guarded(
        [](void* data) {
            auto* s = static_cast<Shared*>(data);
            SetEvent(s->inside);
            WaitForSingleObject(s->probed, INFINITE);
        },
        &shared, false));
    // The prober uses shared, which lives on this stack, so it has to end before the handles are
    // closed and the test returns.
    WaitForSingleObject(prober, INFINITE);
    EXPECT_EQ(probes.seen(), 1);
    CloseHandle(prober);
    CloseHandle(shared.inside);
    CloseHandle(shared.probed);
}

TEST(FaultGuard, IsInstalledAgainAfterItWasRemoved) {
    remove_fault_guard();
    std::uint64_t value = 0;
    // This read has to put the guard back by itself. Without one the fault would go unhandled and
    // end the test process.
    EXPECT_FALSE(safe_read(0x10, &value, sizeof value));
    EXPECT_FALSE(run_guarded(fault, nullptr, false));
}

TEST(FaultGuard, GoesWithTheModuleHoldingItAndComesBackWithItsNextLoad) {
    // The second round shows that a fresh load sets up its own guard, although the one of the
    // first load is gone.
    for (int load = 0; load < 2; ++load) {
        HMODULE module = LoadLibraryW(L"guard_module.dll");
        ASSERT_NE(module, nullptr);
        const auto read = reinterpret_cast<int (*)(std::uintptr_t)>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, "guard_module_read")));
        ASSERT_NE(read, nullptr);
        // 0 is the module's answer for a failed read: its own guard caught the fault.
        EXPECT_EQ(read(0x10), 0);
        FreeLibrary(module);
        // Freeing only drops one reference, so this makes sure the module is really unmapped
        // before the probe faults.
        ASSERT_EQ(GetModuleHandleW(L"guard_module.dll"), nullptr);
        // A handler left behind in the unmapped module would be called first.
        ProbeHandler probes;
        shell_test_probe();
        EXPECT_EQ(probes.seen(), 1);
    }
}

TEST(CallGuarded, ReturnsTheRoutinesResult) {
    testing::ExecutableMemory code;
    code.write(0, {0x48, 0x8D, 0x41, 0x07, 0xC3}); // lea rax, [rcx + 7]; ret
    // The argument arrives in rcx, so the result is 5 + 7 = 12.
    EXPECT_EQ(call_guarded(code.address(), 5), 12u);
}

TEST(CallGuarded, GivesZeroForARoutineThatFaults) {
    testing::ExecutableMemory code;
    code.write(0, {0x48, 0x8B, 0x01, 0xC3}); // mov rax, [rcx]; ret
    EXPECT_EQ(call_guarded(code.address(), 0x10), 0u);
    const std::uint64_t stored = 0x1234;
    // The same code with a readable address returns what is stored there, so the 0 above came from
    // the fault. By its value alone, a 0 can't be told from a routine that returned 0.
    EXPECT_EQ(call_guarded(code.address(), reinterpret_cast<std::uintptr_t>(&stored)), 0x1234u);
}

} // namespace
} // namespace ampleform
