/*
 * Assembles x64 code into a byte vector and derives unwind data from the prologue instructions it
 * emits. A function runs from begin_function through its pushes and stack allocation to
 * end_prologue, then its body and end_function. Branches to labels not yet bound wait in pending_
 * until bind fills them in. code() hands out the bytes only when no branch waits and no function
 * is open.
 */
#include "code_builder.h"

#include <limits>
#include <stdexcept>

namespace standin {
namespace {

constexpr std::uint8_t kRexW = 0x48;
constexpr std::uint8_t kRexB = 0x41;

// Unwind operations of x64 prologues.
constexpr std::uint8_t kPushNonvolatile = 0;
constexpr std::uint8_t kAllocLarge = 1;
constexpr std::uint8_t kAllocSmall = 2;

// An opcode has room for three register bits; the fourth travels in a REX prefix. Register 9
// becomes 1 plus the prefix bit.
std::uint8_t low_bits(Reg reg) {
    return static_cast<std::uint8_t>(reg) & 7;
}

bool is_extended(Reg reg) {
    return static_cast<std::uint8_t>(reg) >= 8;
}

} // namespace

const std::vector<std::uint8_t>& CodeBuilder::code() const {
    if (!pending_.empty() || function_begin_) {
        throw std::logic_error("code with an unbound label or an open function");
    }
    return code_;
}

// Drops the unwind codes of the function before, since offsets in the new one count from its own
// start.
void CodeBuilder::begin_function() {
    if (function_begin_) {
        throw std::logic_error("function begun inside a function");
    }
    function_begin_ = code_.size();
    in_prologue_ = true;
    prologue_size_ = 0;
    unwind_codes_.clear();
}

// Needs a begun function. From here on push and sub_rsp still emit code but record nothing, so the
// body can use them without changing the unwind data.
void CodeBuilder::end_prologue() {
    in_prologue_ = false;
    prologue_size_ = code_.size() - *function_begin_;
}

// UNWIND_INFO version 1 without handler or frame register; the codes go in
// the reverse order of the prologue, their slot count padded to even.
void CodeBuilder::end_function() {
    if (!function_begin_ || in_prologue_) {
        throw std::logic_error("function ended without a prologue");
    }
    std::vector<std::uint8_t> slots;
    // Unwinding undoes the prologue from its last step back to its first.
    for (auto code = unwind_codes_.rbegin(); code != unwind_codes_.rend(); ++code) {
        slots.push_back(code->offset);
        // The operation fills the low four bits and its detail the high four: a push of register 3
        // gives 0x30.
        slots.push_back(static_cast<std::uint8_t>(code->op | code->info << 4));
        for (const std::uint16_t extra : code->extra) {
            slots.push_back(static_cast<std::uint8_t>(extra));
            slots.push_back(static_cast<std::uint8_t>(extra >> 8));
        }
    }
    // Counted in two-byte slots before padding, because the header states the number of slots
    // really used.
    const std::size_t count = slots.size() / 2;
    if (count % 2 != 0) {
        slots.insert(slots.end(), {0, 0});
    }
    FunctionUnwind function{
        *function_begin_,
        code_.size(),
        {1, static_cast<std::uint8_t>(prologue_size_), static_cast<std::uint8_t>(count), 0}};
    function.unwind_info.insert(function.unwind_info.end(), slots.begin(), slots.end());
    functions_.push_back(std::move(function));
    function_begin_.reset();
}

// Pair it with leave_frame, given the same registers and size. The caller picks a size that leaves
// rsp 16-byte aligned for calls: with one saved register, 0x20 does.
void CodeBuilder::begin_framed_function(std::span<const Reg> saved, std::uint32_t size) {
    begin_function();
    for (const Reg reg : saved) {
        push(reg);
    }
    sub_rsp(size);
    end_prologue();
}

// Frees the stack space first, then pops in the reverse order of the pushes, so each register gets
// its own value back.
void CodeBuilder::leave_frame(std::span<const Reg> saved, std::uint32_t size) {
    add_rsp(size);
    for (auto reg = saved.rbegin(); reg != saved.rend(); ++reg) {
        pop(*reg);
    }
    ret();
}

// A label is an index into this builder's labels_, empty until bound, so it means nothing to
// another builder.
CodeBuilder::Label CodeBuilder::label() {
    labels_.emplace_back();
    return Label{labels_.size() - 1};
}

void CodeBuilder::bind(Label label) {
    labels_.at(label.id) = code_.size();
    // Fills in the branches that came before the label and forgets them. Later branches find the
    // position in labels_ and never wait.
    std::erase_if(pending_, [&](const Fixup& fixup) {
        if (fixup.label != label.id) {
            return false;
        }
        patch(fixup, code_.size());
        return true;
    });
}

void CodeBuilder::align(std::size_t alignment, std::uint8_t fill) {
    // Aligns the address the code will run at, not the offset in code_; alignment must not be 0.
    while (here() % alignment != 0) {
        code_.push_back(fill);
    }
}

void CodeBuilder::bytes(std::initializer_list<std::uint8_t> raw) {
    code_.insert(code_.end(), raw);
}

void CodeBuilder::bytes(std::span<const std::uint8_t> raw) {
    code_.insert(code_.end(), raw.begin(), raw.end());
}

void CodeBuilder::push(Reg reg) {
    rex_op(0x50, reg);
    // Recorded after the bytes are out: an unwind code holds the offset of the end of its
    // instruction.
    record(kPushNonvolatile, static_cast<std::uint8_t>(reg));
}

void CodeBuilder::pop(Reg reg) {
    rex_op(0x58, reg);
}

void CodeBuilder::sub_rsp(std::uint32_t size) {
    if (size % 8 != 0) {
        throw std::logic_error("stack allocation that is no multiple of 8");
    }
    // The one-byte operand is sign-extended, so 0x80 would count as -128 and needs the long form.
    if (size <= 0x7F) {
        bytes({kRexW, 0x83, 0xEC, static_cast<std::uint8_t>(size)});
    } else {
        bytes({kRexW, 0x81, 0xEC});
        put32(size);
    }
    // The unwind format has limits of its own: 128 bytes takes the long instruction but still the
    // small code, with 128 / 8 - 1 = 15. 136 bytes stores 17 in one extra slot; above 524280 the
    // unscaled size takes two.
    if (size <= 128) {
        record(kAllocSmall, static_cast<std::uint8_t>(size / 8 - 1));
    } else if (size / 8 <= std::numeric_limits<std::uint16_t>::max()) {
        record(kAllocLarge, 0, {static_cast<std::uint16_t>(size / 8)});
    } else {
        record(kAllocLarge, 1,
               {static_cast<std::uint16_t>(size), static_cast<std::uint16_t>(size >> 16)});
    }
}

void CodeBuilder::add_rsp(std::uint32_t size) {
    if (size <= 0x7F) {
        bytes({kRexW, 0x83, 0xC4, static_cast<std::uint8_t>(size)});
    } else {
        bytes({kRexW, 0x81, 0xC4});
        put32(size);
    }
}

// Always ten bytes with a full 64-bit operand, even for small values. Register 10 gives the bytes
// 0x49 0xBA before it.
void CodeBuilder::mov(Reg reg, std::uint64_t value) {
    bytes({static_cast<std::uint8_t>(kRexW | (is_extended(reg) ? 1 : 0)),
           static_cast<std::uint8_t>(0xB8 + low_bits(reg))});
    put64(value);
}

void CodeBuilder::call(Reg reg) {
    if (is_extended(reg)) {
        bytes({kRexB});
    }
    bytes({0xFF, static_cast<std::uint8_t>(0xD0 + low_bits(reg))});
}

void CodeBuilder::call(Label target) {
    branch({0xE8}, target, 4);
}

void CodeBuilder::call(std::uintptr_t target) {
    // Relative to the end of the five-byte instruction. The unsigned difference wraps for a target
    // further back, and the cast turns it negative. The result only holds if the code runs at the
    // address here() counts from.
    const auto displacement = static_cast<std::int64_t>(target - (here() + 5));
    if (displacement < std::numeric_limits<std::int32_t>::min() ||
        displacement > std::numeric_limits<std::int32_t>::max()) {
        throw std::logic_error("call target out of rel32 reach");
    }
    bytes({0xE8});
    put32(static_cast<std::uint32_t>(displacement));
}

// This and the two conditional jumps have a one-byte reach, -128 to 127 from the end of the
// instruction; patch throws beyond that.
void CodeBuilder::jmp(Label target) {
    branch({0xEB}, target, 1);
}

void CodeBuilder::je(Label target) {
    branch({0x74}, target, 1);
}

void CodeBuilder::jne(Label target) {
    branch({0x75}, target, 1);
}

// Jumps through the eight bytes right behind the instruction, so it reaches any address and
// changes no register.
void CodeBuilder::jmp_absolute(std::uintptr_t target) {
    bytes({0xFF, 0x25, 0, 0, 0, 0});
    put64(target);
}

void CodeBuilder::put32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        code_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void CodeBuilder::put64(std::uint64_t value) {
    put32(static_cast<std::uint32_t>(value));
    put32(static_cast<std::uint32_t>(value >> 32));
}

void CodeBuilder::rex_op(std::uint8_t opcode, Reg reg) {
    if (is_extended(reg)) {
        bytes({kRexB});
    }
    bytes({static_cast<std::uint8_t>(opcode + low_bits(reg))});
}

void CodeBuilder::branch(std::initializer_list<std::uint8_t> opcode, Label target,
                         std::size_t width) {
    bytes(opcode);
    const Fixup fixup{code_.size(), target.id, width};
    // Zeros hold the place, so the code's length is settled before the target is known.
    code_.insert(code_.end(), width, 0);
    if (const auto bound = labels_.at(target.id)) {
        patch(fixup, *bound);
    } else {
        pending_.push_back(fixup);
    }
}

void CodeBuilder::patch(const Fixup& fixup, std::size_t target) {
    const auto displacement =
        static_cast<std::int64_t>(target) - static_cast<std::int64_t>(fixup.at + fixup.width);
    if (fixup.width == 1 && (displacement < -128 || displacement > 127)) {
        throw std::logic_error("short jump out of reach");
    }
    for (std::size_t i = 0; i < fixup.width; ++i) {
        code_[fixup.at + i] = static_cast<std::uint8_t>(displacement >> (8 * i));
    }
}

// Call it right after emitting the instruction, as the offset is taken from the current end of the
// code. Outside a prologue it does nothing.
void CodeBuilder::record(std::uint8_t op, std::uint8_t info, std::vector<std::uint16_t> extra) {
    if (!in_prologue_) {
        return;
    }
    const std::size_t offset = code_.size() - *function_begin_;
    // The offset is stored in a single byte.
    if (offset > 0xFF) {
        throw std::logic_error("prologue longer than 255 bytes");
    }
    unwind_codes_.push_back({static_cast<std::uint8_t>(offset), op, info, std::move(extra)});
}

} // namespace standin
