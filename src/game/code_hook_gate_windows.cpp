#include "game/code_hook_gate.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <new>
#include <windows.h>

namespace ampleform {
namespace {

// One block per gate: a page with what the code reads (the gate object), the
// code right behind it, on the same lines, and its unwind data; then a page
// of counting lines. Threads write the lines on every call, so they lie apart
// from the code (a write near code being run makes the processor throw away
// the instructions it has fetched); the gate object is written only as the
// hook is opened or closed.
constexpr std::size_t kPage = 0x1000;
constexpr std::size_t kCodeOffset = 0x18;
constexpr std::size_t kLinesOffset = kPage;
constexpr std::size_t kBlockSize = 2 * kPage;

constexpr std::size_t kLineSize = 64;
constexpr std::uint8_t kLineShift = 6;
constexpr std::size_t kLines = kPage / kLineSize;
static_assert(std::size_t{1} << kLineShift == kLineSize);
static_assert((kLines & (kLines - 1)) == 0, "the line is the thread id masked");

struct alignas(kLineSize) GateLine {
    std::atomic<std::int32_t> inside{0};
};
static_assert(sizeof(GateLine) == kLineSize);

// Where the thread block (gs) holds the thread's id; ids are multiples of 4,
// so the lowest two bits say nothing.
constexpr std::uint32_t kThreadIdInThreadBlock = 0x48;
constexpr std::uint8_t kThreadIdDeadBits = 2;

// The frame of the gate's call into the body: the four register arguments'
// home, the stack arguments copied, the game's return address after them,
// and the slot that keeps the thread's line until the body has returned.
// Sized so that the body is called with the stack aligned to 16.
struct Frame {
    explicit constexpr Frame(int stack_arguments)
        : arguments(static_cast<std::uint32_t>(stack_arguments)), size(8 * ((arguments + 6) | 1)),
          caller_slot(0x20 + 8 * arguments), line_slot(size - 8) {}
    std::uint32_t arguments;
    std::uint32_t size;
    std::uint32_t caller_slot;
    std::uint32_t line_slot;
    // Where the routine's stack arguments lie, seen from inside the frame.
    std::uint32_t incoming(std::uint32_t i) const { return size + 0x28 + 8 * i; }
    std::uint32_t outgoing(std::uint32_t i) const { return 0x20 + 8 * i; }
};
// The unwind data describes the frame with one small allocation.
static_assert(Frame(HookGate::kMostStackArguments).size <= 128);

// Writes machine code into the gate's code page.
class CodeWriter {
  public:
    // Writes from start on; offsets count from code.
    CodeWriter(std::uint8_t* code, std::size_t start) : code_(code), at_(start) {}

    std::size_t at() const { return at_; }
    void align(std::size_t to) { at_ = (at_ + to - 1) & ~(to - 1); }
    void put(std::initializer_list<std::uint8_t> bytes) {
        std::memcpy(code_ + at_, bytes.begin(), bytes.size());
        at_ += bytes.size();
    }
    void put32(std::uint32_t value) {
        std::memcpy(code_ + at_, &value, sizeof value);
        at_ += sizeof value;
    }
    // The 32-bit displacement of a rip-relative operand; after is how many
    // bytes of the instruction follow it.
    void rip_to(const void* target, std::size_t after = 0) {
        const auto next = reinterpret_cast<std::uintptr_t>(code_ + at_ + 4 + after);
        put32(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(target) - next));
    }
    // A 32-bit jump displacement written at field, to here.
    void land(std::size_t field) {
        const auto distance = static_cast<std::uint32_t>(at_ - (field + 4));
        std::memcpy(code_ + field, &distance, sizeof distance);
    }
    void rsp_operand(std::initializer_list<std::uint8_t> opcode, std::uint32_t offset) {
        put(opcode);
        put32(offset);
    }

  private:
    std::uint8_t* code_;
    std::size_t at_;
};

struct GateTargets {
    const GateLine* lines;
    const void* open;
    const void* body;
    const void* pass_to;
};

// mov eax, gs:[id]; shr eax; and eax, lines - 1; shl eax, line shift;
// lea r10, [lines]; add r10, rax: the thread's line in r10.
void choose_line(CodeWriter& code, const GateTargets& targets) {
    code.put({0x65, 0x8B, 0x04, 0x25});
    code.put32(kThreadIdInThreadBlock);
    code.put({0xC1, 0xE8, kThreadIdDeadBits});
    code.put({0x83, 0xE0, static_cast<std::uint8_t>(kLines - 1)});
    code.put({0xC1, 0xE0, kLineShift});
    code.put({0x4C, 0x8D, 0x15});
    code.rip_to(targets.lines);
    code.put({0x49, 0x01, 0xC2});
}

void count_out_and_pop(CodeWriter& code, const Frame& frame) {
    code.put({0xF0, 0x41, 0xFF, 0x0A});               // lock dec dword [r10]
    code.rsp_operand({0x48, 0x81, 0xC4}, frame.size); // add rsp, size
}

// The gate's one function; returns its end. Its prologue is the one
// instruction that makes the frame; the way through the body comes first, so
// that it shares the gate object's lines.
std::size_t write_entry(CodeWriter& code, const Frame& frame, const GateTargets& targets) {
    code.rsp_operand({0x48, 0x81, 0xEC}, frame.size); // sub rsp, size
    choose_line(code, targets);
    code.put({0xF0, 0x41, 0xFF, 0x02});                          // lock inc dword [r10]
    code.rsp_operand({0x4C, 0x89, 0x94, 0x24}, frame.line_slot); // mov [rsp + slot], r10
    // Counted first, then the gate read: the close on the other side writes
    // the gate first, then reads the count, so one of them sees the other.
    code.put({0x80, 0x3D});
    code.rip_to(targets.open, 1);
    code.put({0x00}); // cmp byte [open], 0
    code.put({0x0F, 0x84});
    const std::size_t to_pass = code.at();
    code.put32(0); // je pass
    for (std::uint32_t i = 0; i < frame.arguments; ++i) {
        code.rsp_operand({0x48, 0x8B, 0x84, 0x24}, frame.incoming(i)); // mov rax, [rsp + in]
        code.rsp_operand({0x48, 0x89, 0x84, 0x24}, frame.outgoing(i)); // mov [rsp + out], rax
    }
    code.rsp_operand({0x48, 0x8B, 0x84, 0x24}, frame.size);        // the game's return address
    code.rsp_operand({0x48, 0x89, 0x84, 0x24}, frame.caller_slot); // as the last argument
    code.put({0xFF, 0x15});
    code.rip_to(targets.body);                                   // call [body]
    code.rsp_operand({0x4C, 0x8B, 0x94, 0x24}, frame.line_slot); // mov r10, [rsp + slot]
    count_out_and_pop(code, frame);
    code.put({0xC3});
    code.land(to_pass);
    count_out_and_pop(code, frame);
    code.put({0xFF, 0x25});
    code.rip_to(targets.pass_to); // jmp [pass_to]
    return code.at();
}

// The gate's unwind handler, called as the system unwinds frames: an unwind
// through the gate counts the thread out, as returning through it would.
// Its arguments: the exception record, and the frame's stack pointer.
std::size_t write_unwind_handler(CodeWriter& code, const Frame& frame) {
    code.align(16);
    const std::size_t handler = code.at();
    code.put({0xF6, 0x41, 0x04, EXCEPTION_UNWINDING}); // test byte [rcx + flags], unwinding
    code.put({0x74, 0x0A});                            // jz over the next ten bytes
    code.put({0x48, 0x8B, 0x82});
    code.put32(frame.line_slot);  // mov rax, [rdx + slot]
    code.put({0xF0, 0xFF, 0x08}); // lock dec dword [rax]
    code.put({0xB8});
    code.put32(ExceptionContinueSearch); // mov eax, continue search
    code.put({0xC3});
    return handler;
}

// The unwind data of the gate's function: version 1 with an unwind handler,
// one code for the frame's allocation, then the handler.
std::size_t write_unwind_info(CodeWriter& code, const Frame& frame, std::size_t handler) {
    constexpr std::uint8_t kVersion = 1;
    constexpr std::uint8_t kAllocSmall = 2;
    constexpr std::uint8_t kPrologueSize = 7;
    code.align(4);
    const std::size_t info = code.at();
    code.put({static_cast<std::uint8_t>(kVersion | UNW_FLAG_UHANDLER << 3), kPrologueSize, 1, 0});
    code.put({kPrologueSize, static_cast<std::uint8_t>(kAllocSmall | (frame.size / 8 - 1) << 4), 0,
              0}); // the code, and the pad to an even count
    code.put32(static_cast<std::uint32_t>(handler));
    return info;
}

} // namespace

HookGate* HookGate::make(int stack_arguments) {
    if (stack_arguments < 0 || stack_arguments > kMostStackArguments)
        return nullptr;
    auto* block = static_cast<std::uint8_t*>(
        VirtualAlloc(nullptr, kBlockSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (block == nullptr)
        return nullptr;
    static_assert(sizeof(HookGate) <= kCodeOffset);
    auto* gate = new (block) HookGate;
    auto* lines = new (block + kLinesOffset) GateLine[kLines];

    const Frame frame(stack_arguments);
    CodeWriter code(block, kCodeOffset);
    const std::size_t end =
        write_entry(code, frame, {lines, &gate->open_, &gate->body_, &gate->pass_to_});
    const std::size_t handler = write_unwind_handler(code, frame);
    const std::size_t info = write_unwind_info(code, frame, handler);
    code.align(4);
    auto* function = reinterpret_cast<RUNTIME_FUNCTION*>(block + code.at());
    *function = {kCodeOffset, static_cast<DWORD>(end), static_cast<DWORD>(info)};

    // The block is never freed, so neither is its entry in the unwind tables.
    DWORD previous = 0;
    if (!RtlAddFunctionTable(function, 1, reinterpret_cast<DWORD64>(block)) ||
        !VirtualProtect(block, kPage, PAGE_EXECUTE_READWRITE, &previous))
        return nullptr;
    FlushInstructionCache(GetCurrentProcess(), block, kPage);
    return gate;
}

std::uintptr_t HookGate::entry() const {
    return reinterpret_cast<std::uintptr_t>(this) + kCodeOffset;
}

void HookGate::open(std::uintptr_t body, std::uintptr_t pass_to) {
    body_.store(body, std::memory_order_relaxed);
    pass_to_.store(pass_to, std::memory_order_relaxed);
    open_.store(1, std::memory_order_release);
}

void HookGate::close() {
    // A full fence with the store (xchg): the count is read after it.
    open_.exchange(0, std::memory_order_seq_cst);
}

int HookGate::threads_inside() const {
    const auto* lines = reinterpret_cast<const GateLine*>(
        reinterpret_cast<const std::uint8_t*>(this) + kLinesOffset);
    int inside = 0;
    for (std::size_t i = 0; i < kLines; ++i)
        inside += lines[i].inside.load(std::memory_order_acquire);
    return inside;
}

} // namespace ampleform
