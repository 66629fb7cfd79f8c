/*
 * Writes two small machine code routines into the game image, each followed by a record finder
 * that it calls. The finder passes the routine's untouched argument and the owning object to a C++
 * function, which looks the record up in the world. The routine then reads one pointer out of the
 * record, or returns the null it was given. The object's address is built into the code, so it
 * must stay in place while the routines can be called.
 */
#include "ped_routines.h"

#include <stdexcept>

namespace standin {
namespace {

// A function that calls handler(rcx, self) and returns its result.
void emit_handler_call(CodeBuilder& code, const void* handler, const void* self) {
    code.begin_function();
    // 0x20 bytes are the shadow space of the Windows x64 convention; 8 more, with the return
    // address, keep rsp a multiple of 16 at the call.
    code.sub_rsp(0x28);
    code.end_prologue();
    code.mov(Reg::rdx, reinterpret_cast<std::uintptr_t>(self));
    code.mov(Reg::rax, reinterpret_cast<std::uintptr_t>(handler));
    code.call(Reg::rax);
    code.nop(); // the call returns to an instruction, not into the epilogue
    code.add_rsp(0x28);
    code.ret();
    code.end_function();
}

// Fills the rest of the routine up to its record finder.
void pad_to_record_finder(CodeBuilder& code) {
    if (code.size() > kRecordFinderDistance) {
        throw std::logic_error("the routine runs into its record finder");
    }
    while (code.size() < kRecordFinderDistance) {
        code.bytes({0xCC});
    }
}

// Starts with kEntityLookupStart.
void place_entity_lookup(GameImage& image, const void* handler, const void* self) {
    CodeBuilder code(image.address(kEntityLookupOffset));
    const auto find_record = code.label();
    const auto none = code.label();
    code.begin_function();
    code.sub_rsp(0x28);
    code.end_prologue();
    // The call ends 9 bytes into the routine, so its displacement is 0x20 - 9 = 0x17, as
    // kEntityLookupStart has it.
    code.call(find_record);
    code.bytes({0x48, 0x85, 0xC0}); // test rax, rax
    code.je(none);
    code.bytes({0x48, 0x8B, 0x40, 0x08}); // mov rax, [rax+8]: the record's entity
    code.add_rsp(0x28);
    code.ret();
    // This path needs an epilogue of its own: je skips the load, the add and the ret, 4 + 4 + 1
    // bytes, which gives the 0x09 in kEntityLookupStart.
    code.bind(none);
    code.add_rsp(0x28);
    code.ret();
    code.end_function();
    pad_to_record_finder(code);
    code.bind(find_record);
    emit_handler_call(code, handler, self);
    image.place(code);
}

// Starts with kHandleToPedStart.
void place_handle_to_ped(GameImage& image, const void* handler, const void* self) {
    CodeBuilder code(image.address(kHandleToPedOffset));
    const auto find_record = code.label();
    const auto done = code.label();
    code.begin_function();
    code.push(Reg::rsi);
    code.sub_rsp(0x20);
    code.end_prologue();
    code.call(find_record);
    code.bytes({0x48, 0x85, 0xC0}); // test rax, rax
    code.je(done);
    code.bytes({0x48, 0x8B, 0x40, 0x10}); // mov rax, [rax+10h]: the record's ped
    code.bind(done);
    code.add_rsp(0x20);
    code.pop(Reg::rsi);
    code.ret();
    code.end_function();
    pad_to_record_finder(code);
    code.bind(find_record);
    emit_handler_call(code, handler, self);
    image.place(code);
}

} // namespace

PedRoutines::PedRoutines(GameImage& image, const GameHeap& heap, const World& world,
                         const RoutineSwitches& switches)
    : heap_(heap), world_(world), switches_(switches) {
    place_entity_lookup(image, reinterpret_cast<const void*>(&find_entity_record), this);
    place_handle_to_ped(image, reinterpret_cast<const void*>(&find_handle_record), this);
}

const std::byte* PedRoutines::find_entity_record(std::uint32_t key, const PedRoutines* self) {
    self->switches_.run_probe();
    if (self->switches_.faults(Routine::entity_lookup)) {
        // The address isn't null, so the routine goes on to read the entity from it and faults in
        // its own code, not in this function.
        return self->heap_.unmapped_page();
    }
    return self->world_.entity_record(key);
}

const std::byte* PedRoutines::find_handle_record(const std::uint64_t* handle,
                                                 const PedRoutines* self) {
    self->switches_.run_probe();
    if (self->switches_.faults(Routine::handle_to_ped)) {
        return self->heap_.unmapped_page();
    }
    return self->world_.handle_record({handle[0], handle[1]});
}

} // namespace standin
