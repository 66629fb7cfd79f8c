// The pieces the stand-in's routines are made of: a prologue of pushes and a
// frame (recorded for the unwind data), the call of a routine's C++ part, the
// epilogue, and the check that a routine begins with the bytes build 1.0.2.1
// has there.
#pragma once

#include "code_builder.h"
#include "game_image.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace standin {

inline constexpr Reg kEightPushes[] = {Reg::r15, Reg::r14, Reg::r13, Reg::r12,
                                       Reg::rsi, Reg::rdi, Reg::rbp, Reg::rbx};

template <std::size_t N>
void prologue(CodeBuilder& code, const Reg (&pushes)[N], std::uint32_t frame) {
    code.begin_function();
    for (const Reg reg : pushes) {
        code.push(reg);
    }
    code.sub_rsp(frame);
    code.end_prologue();
}

template <std::size_t N>
void epilogue(CodeBuilder& code, const Reg (&pushes)[N], std::uint32_t frame) {
    code.add_rsp(frame);
    for (auto reg = std::rbegin(pushes); reg != std::rend(pushes); ++reg) {
        code.pop(*reg);
    }
    code.ret();
}

// handler(arguments as they came, with self in self_register), then a nop so
// that the call returns to an instruction, not into the epilogue.
inline void call_part(CodeBuilder& code, Reg self_register, const void* handler, const void* self) {
    code.mov(self_register, reinterpret_cast<std::uintptr_t>(self));
    code.mov(Reg::rax, reinterpret_cast<std::uintptr_t>(handler));
    code.call(Reg::rax);
    code.nop();
}

template <std::size_t N>
void check_start(const CodeBuilder& code, const std::uint8_t (&start)[N]) {
    if (code.size() < N || std::memcmp(code.code().data(), start, N) != 0) {
        throw std::logic_error("a routine doesn't begin with build 1.0.2.1's bytes");
    }
}

// Eight pushes and a frame, the part's call, the epilogue.
template <std::size_t N>
void place_plain(GameImage& image, std::uint64_t offset, const std::uint8_t (&start)[N],
                 std::uint32_t frame, Reg self_register, const void* handler, const void* self) {
    CodeBuilder code(image.address(offset));
    prologue(code, kEightPushes, frame);
    call_part(code, self_register, handler, self);
    epilogue(code, kEightPushes, frame);
    code.end_function();
    check_start(code, start);
    image.place(code);
}

} // namespace standin
