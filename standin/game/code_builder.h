// A small x86-64 assembler for the stand-in's routines: the instructions the
// game's routines are made of, labels for jumps and calls within a piece of
// code, and the unwind description of each function's prologue, from which
// its UNWIND_INFO is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

namespace standin {

// Numbered as in instruction encodings and unwind codes.
enum class Reg : std::uint8_t {
    rax,
    rcx,
    rdx,
    rbx,
    rsp,
    rbp,
    rsi,
    rdi,
    r8,
    r9,
    r10,
    r11,
    r12,
    r13,
    r14,
    r15
};

// One function of a piece of code: its range as offsets into the piece and
// the UNWIND_INFO bytes that describe its prologue.
struct FunctionUnwind {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::vector<std::uint8_t> unwind_info;
};

class CodeBuilder {
  public:
    struct Label {
        std::size_t id;
    };

    // origin: the address the first byte will run at, which calls and jumps
    // to absolute targets are relative to.
    explicit CodeBuilder(std::uintptr_t origin) : origin_(origin) {}

    std::uintptr_t origin() const { return origin_; }
    std::uintptr_t here() const { return origin_ + code_.size(); }
    std::size_t size() const { return code_.size(); }
    // The code with every jump resolved; throws while a label is unbound.
    const std::vector<std::uint8_t>& code() const;
    const std::vector<FunctionUnwind>& functions() const { return functions_; }

    // A function starts here. Until end_prologue, push and sub_rsp record
    // unwind codes; end_function closes the function's range.
    void begin_function();
    void end_prologue();
    void end_function();
    // A function begun with the usual frame: the registers pushed in order
    // and size bytes of stack reserved. leave_frame undoes both and returns;
    // a function may leave its frame in more than one place.
    void begin_framed_function(std::span<const Reg> saved, std::uint32_t size);
    void leave_frame(std::span<const Reg> saved, std::uint32_t size);

    Label label();
    void bind(Label label);
    void align(std::size_t alignment, std::uint8_t fill = 0xCC);

    void bytes(std::initializer_list<std::uint8_t> raw);
    void bytes(std::span<const std::uint8_t> raw);
    void push(Reg reg);
    void pop(Reg reg);
    void sub_rsp(std::uint32_t size);
    void add_rsp(std::uint32_t size);
    void mov(Reg reg, std::uint64_t value); // mov reg, imm64
    void call(Reg reg);
    void call(Label target);                  // call rel32
    void call(std::uintptr_t target);         // call rel32
    void jmp(Label target);                   // jmp rel8
    void je(Label target);                    // je rel8
    void jne(Label target);                   // jne rel8
    void jmp_absolute(std::uintptr_t target); // jmp [rip+0] with the address after it
    void nop() { bytes({0x90}); }
    void ret() { bytes({0xC3}); }

  private:
    struct Fixup {
        std::size_t at; // where the displacement goes
        std::size_t label;
        std::size_t width; // 1 or 4 bytes
    };
    struct UnwindCode {
        std::uint8_t offset; // end of the prologue instruction
        std::uint8_t op;
        std::uint8_t info;
        std::vector<std::uint16_t> extra; // the slots that follow the code
    };

    void put32(std::uint32_t value);
    void put64(std::uint64_t value);
    void rex_op(std::uint8_t opcode, Reg reg); // opcode + register with REX.B
    void branch(std::initializer_list<std::uint8_t> opcode, Label target, std::size_t width);
    void patch(const Fixup& fixup, std::size_t target);
    void record(std::uint8_t op, std::uint8_t info, std::vector<std::uint16_t> extra = {});

    std::uintptr_t origin_;
    std::vector<std::uint8_t> code_;
    std::vector<std::optional<std::size_t>> labels_;
    std::vector<Fixup> pending_;
    std::vector<FunctionUnwind> functions_;
    std::optional<std::size_t> function_begin_;
    bool in_prologue_ = false;
    std::size_t prologue_size_ = 0;
    std::vector<UnwindCode> unwind_codes_;
};

} // namespace standin
