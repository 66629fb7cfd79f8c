// The stand-in game's own check: its routines begin with the bytes build
// 1.0.2.1 has at the binding sites and work past them, unwinding passes
// through them, the chain from a ped leads to the ped's block, the game's
// threads call the setter from its two call sites, the natives answer through
// the bridge, and each fault on purpose is what it says.
#include "arm_motion.h"
#include "body_block.h"
#include "code_builder.h"
#include "code_pages.h"
#include "entity_chain.h"
#include "game.h"
#include "game_heap.h"
#include "model_transform.h"
#include "taproot_game.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <thread>
#include <tlhelp32.h>
#include <vector>
#include <windows.h>

namespace standin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using EntityLookup = std::byte* (*)(std::uint32_t key);
using HandleToPed = std::byte* (*)(const std::uint64_t* handle);

// Control ids that the tests look up by hash. Whether an id is a float control depends on the
// body: Jason's block holds kHipWidth as no float, Lucia's holds kBiceps as none, and the setter
// returns 0 for these.
constexpr std::uint32_t kBellyFat = 0xEFC858C0;
constexpr std::uint32_t kHipFat = 0x0978BF99;
constexpr std::uint32_t kChestMuscle = 0xF8CA1901;
constexpr std::uint32_t kBiceps = 0xC0FD5915;
constexpr std::uint32_t kHipWidth = 0x6C83D62B;
// Both bodies hold this float with the value 1.0, outside the slider controls, so the tests add it
// and two others to the slider count.
constexpr std::uint32_t kForeignControl = 0x0E77B14D;

// Adds the offset to the image's base and casts. Nothing checks the signature, so the caller has
// to name a function type that matches the routine's real arguments.
template <typename Function>
Function routine(const Game& game, std::uint64_t offset) {
    return reinterpret_cast<Function>(game.address(offset));
}

// Copies the bytes, so that a result taken before a change to the image can be compared with one
// taken after it.
Bytes bytes_at(const void* at, std::size_t count) {
    const auto* first = static_cast<const std::uint8_t*>(at);
    return Bytes(first, first + count);
}

// Copies through memcpy, so the address needs no alignment and no object of type T has to live
// there. The address must be readable, since a read from an unmapped page faults right here.
template <typename T>
T read(std::uintptr_t address) {
    T value;
    std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof value);
    return value;
}

// Asks about the page without touching it, so a guard page isn't tripped and an unmapped one
// doesn't fault. The zeroed structure means that a failed query shows neither MEM_COMMIT nor any
// protection bit.
MEMORY_BASIC_INFORMATION region_at(std::uintptr_t address) {
    MEMORY_BASIC_INFORMATION region{};
    VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof region);
    return region;
}

// The way from a ped to its body control block, with plain reads.
std::uintptr_t component(std::uintptr_t object, std::uint8_t type) {
    // Each type owns kSlotsPerType slot bytes in a row, so those of type 3 begin 3 * kSlotsPerType
    // bytes into the field. The first byte that isn't the empty mark wins, and it is an index into
    // the pointer array, not a pointer.
    for (std::size_t i = 0; i < kSlotsPerType; ++i) {
        const auto slot =
            read<std::uint8_t>(object + kComponentSlotsField + kSlotsPerType * type + i);
        if (slot != kEmptyComponentSlot) {
            return read<std::uintptr_t>(object + kComponentPointersField +
                                        sizeof(std::uintptr_t) * slot);
        }
    }
    // All slots of the type are empty. Callers take 0 as the end of the walk.
    return 0;
}

// Goes from the ped's key to the entity by the game's own lookup routine, then through a component
// of the entity, a second object and its component to the block table. A missing key, entity,
// component or block gives 0. A pointer that leads to a bad page is followed all the same and
// faults, so a broken chain has to be mended before this is called.
std::uintptr_t walk_to_block(const Game& game, std::uintptr_t ped) {
    const auto key = read<std::uint32_t>(ped + World::kEntityKeyField);
    // A key of 0 marks a ped without a body, so there is no entity to look for.
    if (key == 0) {
        return 0;
    }
    const auto entity =
        reinterpret_cast<std::uintptr_t>(routine<EntityLookup>(game, kEntityLookupOffset)(key));
    // The three type numbers are read from the image itself, so the walk goes by what the image
    // holds at these places and not by constants of the test.
    const auto t1 = read<std::uint8_t>(game.address(kFirstStepTypeOffset));
    const auto t2 = read<std::uint8_t>(game.address(kSecondStepTypeOffset));
    const auto t3 = read<std::uint8_t>(game.address(kBlockSlotTypeOffset));
    const auto first = entity != 0 ? component(entity, t1) : 0;
    const auto second =
        first != 0 ? component(read<std::uintptr_t>(first + kSecondObjectField), t2) : 0;
    if (second == 0) {
        return 0;
    }
    const auto table = read<std::uintptr_t>(second + kBlockTableField);
    // The byte for type t3 picks one of the table's block pointers. kNoBlock has to be ruled out
    // first, or it would be used as an index.
    const auto slot = read<std::uint8_t>(table + kBlockSlotsField + t3);
    return slot == kNoBlock
               ? 0
               : read<std::uintptr_t>(table + kBlockPointersField + sizeof(std::uintptr_t) * slot);
}

// The value is read as a float whatever the tag says. Whoever wants only float controls has to
// compare the tag with kFloatControlTag.
struct TableEntry {
    std::uint32_t tag;
    float value;
};

// Joins two arrays of the block: an entry holds the id, the tag and a 16-bit index, and the value
// lies at that index in the value array, not at the entry's own position. An index of 7, for
// example, is read 28 bytes into the values. If an id came twice, the later entry would replace
// the earlier one.
std::map<std::uint32_t, TableEntry> control_table(std::uintptr_t block) {
    const auto table = read<std::uintptr_t>(block + kControlTableField);
    const auto count = read<std::uint32_t>(block + kControlCountField);
    const auto values = read<std::uintptr_t>(block + kValueArrayField);
    std::map<std::uint32_t, TableEntry> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uintptr_t entry = table + kControlEntrySize * i;
        const auto index = read<std::uint16_t>(entry + kEntryIndexField);
        entries[read<std::uint32_t>(entry)] = {read<std::uint32_t>(entry + kEntryTagField),
                                               read<float>(values + sizeof(float) * index)};
    }
    return entries;
}

// Calls a routine with the arguments it is given, with marked values in every
// non-volatile register and its stack pointer noted right before the call.
class MarkedCaller {
  public:
    // The pushes follow this order and the pops run it backwards. The unwinding test lists the
    // restored registers in the same order, so the two lists must change together. The stack
    // pointer is missing here because it is noted and compared separately.
    static constexpr std::array<Reg, 8> kSaved = {Reg::rbx, Reg::rbp, Reg::rsi, Reg::rdi,
                                                  Reg::r12, Reg::r13, Reg::r14, Reg::r15};

    // The lower half carries the register's number, so each register gets a value of its own, and
    // two registers restored the wrong way round show up as well as a lost one.
    static std::uint64_t marker(Reg reg) { return 0x5EED0000'00000000 | static_cast<int>(reg); }

    // Emits a function that saves the registers, marks them, notes rsp and calls the target. Among
    // the volatile registers it writes only rax, so up to four arguments reach the target as they
    // were passed, and the target's result comes back in rax untouched.
    explicit MarkedCaller(std::uintptr_t target) {
        // The code is built for the address where it will be placed, so that here() below gives
        // the real return address.
        CodeBuilder code(pages_.address());
        code.begin_function();
        for (const Reg reg : kSaved) {
            code.push(reg);
        }
        // The eight pushes take 64 bytes and leave rsp 8 off a multiple of 16, as it was on entry.
        // Of the 40 bytes here, 32 are the home space that the calling convention owes the target
        // and 8 restore the alignment.
        code.sub_rsp(0x28);
        code.end_prologue();
        for (const Reg reg : kSaved) {
            code.mov(reg, marker(reg));
        }
        // The address of the member is baked into the code, so the object must stay where it is
        // for as long as the entry is called. rax is loaded with the target only after this store,
        // since both use it.
        code.mov(Reg::rax, reinterpret_cast<std::uintptr_t>(&rsp_at_call_));
        code.bytes({0x48, 0x89, 0x20}); // mov [rax], rsp
        code.mov(Reg::rax, target);
        code.call(Reg::rax);
        // This is where the target returns to, and so the address at which a walk up the stack is
        // told to stop.
        return_address_ = code.here();
        // With the nop the return address doesn't fall on the add that opens the epilogue, which
        // the x64 unwinder recognises by its instructions.
        code.nop();
        code.add_rsp(0x28);
        for (auto reg = kSaved.rbegin(); reg != kSaved.rend(); ++reg) {
            code.pop(*reg);
        }
        code.ret();
        code.end_function();
        pages_.place(code);
    }

    template <typename Function>
    Function entry() const {
        return reinterpret_cast<Function>(pages_.address());
    }
    std::uintptr_t return_address() const { return return_address_; }
    std::uint64_t rsp_at_call() const { return rsp_at_call_; }

  private:
    CodePages pages_;
    std::uintptr_t return_address_ = 0;
    std::uint64_t rsp_at_call_ = 0;
};

// A walk up the stack from the caller of walk_up, frame by frame with the
// registered unwind data, until a return address the stop test accepts.
struct Walk {
    std::optional<CONTEXT> stopped; // the context in the frame returned to
    int image_frames = 0;           // frames in the game image passed through
    // Turns false when a frame in the image has no unwind data, which means that its function
    // wasn't registered.
    bool every_image_frame_found = true;
};

// Starts from its own context and unwinds it in place, so after each step the non-volatile
// registers in it are those of the frame returned to. The stop test sees an address only after a
// step, so the starting frame isn't offered to it. After 32 frames without a match, stopped stays
// empty.
template <typename Stop>
Walk walk_up(const Game& game, Stop stop) {
    Walk walk;
    CONTEXT context{};
    RtlCaptureContext(&context);
    const std::uintptr_t image_begin = game.address(0);
    const std::uintptr_t image_end = game.address(kImageSize);
    for (int frame = 0; frame < 32; ++frame) {
        const bool in_image = context.Rip >= image_begin && context.Rip < image_end;
        DWORD64 base = 0;
        RUNTIME_FUNCTION* function = RtlLookupFunctionEntry(context.Rip, &base, nullptr);
        // The frame is counted before it is unwound, so a routine that has called a helper in the
        // image counts as two.
        walk.image_frames += in_image ? 1 : 0;
        // On x64 a function without unwind data is a leaf that hasn't moved rsp, so its return
        // address lies on top of the stack and is popped by hand. Outside the image that is
        // normal, inside it the missing entry is noted.
        if (function == nullptr) {
            walk.every_image_frame_found = walk.every_image_frame_found && !in_image;
            context.Rip = read<DWORD64>(context.Rsp);
            context.Rsp += 8;
        } else {
            void* handler_data = nullptr;
            DWORD64 establisher = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, context.Rip, function, &context,
                             &handler_data, &establisher, nullptr);
        }
        if (stop(context.Rip)) {
            walk.stopped = context;
            return walk;
        }
    }
    return walk;
}

// Catches an access violation in a call and resumes right after the capture.
class FaultCatcher {
  public:
    // The 1 puts this handler in front of the other vectored handlers, so it sees the violation
    // first.
    FaultCatcher() : handler_(AddVectoredExceptionHandler(1, &FaultCatcher::on_fault)) {}
    ~FaultCatcher() { RemoveVectoredExceptionHandler(handler_); }

    // The address of the faulting instruction, or 0 when the call ran through.
    template <typename Call>
    std::uintptr_t fault_in(Call call) {
        // Cleared on each call, so that a fault of an earlier call isn't reported again.
        fault_at_ = 0;
        armed_ = true;
        // Execution can pass this point twice. The first time armed_ is true and the call runs.
        // After a fault the handler clears armed_ and puts this context back, so the code comes
        // out of the capture again, skips the call and returns the noted address. The frames of
        // the call are dropped without running destructors, so it must not own anything across the
        // fault.
        RtlCaptureContext(&resume_);
        if (armed_) {
            call();
        }
        armed_ = false;
        return fault_at_;
    }

  private:
    static LONG CALLBACK on_fault(EXCEPTION_POINTERS* pointers) {
        // Other exceptions, and violations outside an armed call, go on to the next handler as if
        // this one weren't there.
        if (!armed_ || pointers->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) {
            return EXCEPTION_CONTINUE_SEARCH;
        }
        fault_at_ = reinterpret_cast<std::uintptr_t>(pointers->ExceptionRecord->ExceptionAddress);
        // Has to be cleared before the context is put back: it is what tells the second pass not
        // to make the call again, which would fault without end.
        armed_ = false;
        *pointers->ContextRecord = resume_;
        return EXCEPTION_CONTINUE_EXECUTION;
    }

    // The handler is a plain function that is given no object, so its state is static. Hence only
    // one call may be armed at a time in the process, and no other thread may fault meanwhile,
    // since it would be given this context.
    static inline CONTEXT resume_{};
    // The values change behind the compiler's back, in the handler, so volatile makes fault_in
    // read them from memory after the capture.
    static inline volatile bool armed_ = false;
    static inline volatile std::uintptr_t fault_at_ = 0;
    void* handler_;
};

// How many threads of this process, other than this one, are at an
// instruction in [begin, end).
int threads_inside(std::uintptr_t begin, std::uintptr_t end) {
    // A thread snapshot covers the whole system whatever process id is passed, so the loop has to
    // sort out the threads of this process.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    // Thread32First fails if the size isn't filled in.
    entry.dwSize = sizeof entry;
    int inside = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        // The calling thread is left out because suspending it would stop the loop with nobody
        // left to resume it.
        if (entry.th32OwnerProcessID != GetCurrentProcessId() ||
            entry.th32ThreadID == GetCurrentThreadId()) {
            continue;
        }
        HANDLE thread =
            OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, entry.th32ThreadID);
        // A thread may have ended since the snapshot was taken. It is then skipped, being inside
        // no code at all.
        if (thread == nullptr) {
            continue;
        }
        // The thread stands still while its context is read, so Rip is a real position. Nothing
        // between here and the resume may allocate or take a lock, since the suspended thread
        // could be holding it.
        SuspendThread(thread);
        CONTEXT context{};
        context.ContextFlags = CONTEXT_CONTROL;
        if (GetThreadContext(thread, &context) && context.Rip >= begin && context.Rip < end) {
            ++inside;
        }
        ResumeThread(thread);
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return inside;
}

std::uint64_t call_setter(const Game& game, std::uint64_t offset, std::byte* block,
                          std::uint32_t id, float value, std::uint64_t fourth) {
    // The call runs on the test's own thread, so the log shows it with on_game_thread false,
    // unlike the calls made by a frame.
    return routine<BodySetter>(game, offset)(block, id, value, fourth);
}

class StandinGame : public ::testing::Test {
  protected:
    std::byte* block_of(PedId ped) const { return game.ped(ped).chain.block; }

    // Must stay above the two peds: members are initialised in the order of declaration, and both
    // are created by calls on the game.
    Game game;
    PedId jason = game.add_ped({kJasonModelHash, BodyOf::jason, 2});
    PedId lucia = game.add_ped({kLuciaModelHash, BodyOf::lucia, 0});
};

// --- the emitter ---

TEST(StandinGameCodeBuilder, UnwindInfoListsThePrologueBackwards) {
    CodeBuilder code(0x10000);
    code.begin_function();
    code.push(Reg::rbx); // ends at 1
    code.push(Reg::r12); // ends at 3
    // 0x128 is 296 bytes, more than the 128 a small-allocation code can describe. It is therefore
    // stored as 296 / 8 = 37 = 0x25 in a slot of its own, which makes four slots for three
    // instructions.
    code.sub_rsp(0x128); // ends at 10
    code.end_prologue();
    code.add_rsp(0x128);
    code.pop(Reg::r12);
    code.pop(Reg::rbx);
    code.ret();
    code.end_function();
    EXPECT_EQ(code.code(), (Bytes{0x53, 0x41, 0x54, 0x48, 0x81, 0xEC, 0x28, 0x01, 0x00, 0x00, 0x48,
                                  0x81, 0xC4, 0x28, 0x01, 0x00, 0x00, 0x41, 0x5C, 0x5B, 0xC3}));
    ASSERT_EQ(code.functions().size(), 1u);
    EXPECT_EQ(code.functions()[0].end, code.size());
    // Version 1, prologue 10 bytes, 4 slots: the large allocation of 0x25
    // quadwords, then r12, then rbx.
    EXPECT_EQ(code.functions()[0].unwind_info,
              (Bytes{0x01, 0x0A, 0x04, 0x00, 0x0A, 0x01, 0x25, 0x00, 0x03, 0xC0, 0x01, 0x30}));
}

TEST(StandinGameCodeBuilder, RefusesJumpsItCannotEncode) {
    CodeBuilder open(0x10000);
    // The label is never bound. That can't be known at the jump, so the error comes when the
    // finished code is asked for.
    open.je(open.label());
    EXPECT_THROW(open.code(), std::logic_error);

    CodeBuilder distant(0x10000);
    const auto target = distant.label();
    distant.jmp(target);
    // The target ends up 128 bytes after the jump, one more than a signed byte can reach. The
    // distance is known only when the label is bound, so bind is what throws.
    for (int i = 0; i < 128; ++i) {
        distant.nop();
    }
    EXPECT_THROW(distant.bind(target), std::logic_error);
}

// --- the binding sites ---

TEST_F(StandinGame, RoutinesBeginWithTheBytesOfTheBuild) {
    const struct {
        std::uint64_t offset;
        std::span<const std::uint8_t> start;
    } sites[] = {
        {kEntityLookupOffset, kEntityLookupStart},
        {kBodySetterOffset, kBodySetterPrologue},
        {kHandleToPedOffset, kHandleToPedStart},
    };
    for (const auto& site : sites) {
        EXPECT_EQ(bytes_at(game.image().at(site.offset), site.start.size()),
                  Bytes(site.start.begin(), site.start.end()))
            << std::hex << "game+" << site.offset;
        // Page protections are separate bits, so this holds for a page that is execute-read and
        // fails for one that is writable too.
        EXPECT_NE(region_at(game.address(site.offset)).Protect & PAGE_EXECUTE_READ, 0u);
    }
}

TEST_F(StandinGame, EntityLookupGivesTheEntityOfAKeyAndZeroOtherwise) {
    const auto lookup = routine<EntityLookup>(game, kEntityLookupOffset);
    const PedView view = game.ped(lucia);
    EXPECT_EQ(lookup(view.entity_key), view.chain.entity);
    EXPECT_EQ(lookup(view.entity_key + 1), nullptr);
    EXPECT_EQ(lookup(0), nullptr);
    // The view was copied before the ped goes, so its key can still be asked for afterwards.
    game.remove_ped(lucia);
    EXPECT_EQ(lookup(view.entity_key), nullptr);
}

TEST_F(StandinGame, HandleToPedGivesThePedOfAHandleAndZeroOtherwise) {
    const auto to_ped = routine<HandleToPed>(game, kHandleToPedOffset);
    const PedView view = game.ped(jason);
    // The routine takes a pointer to the two 64-bit halves, low half first. The swapped pair below
    // holds the same bits in the other order and must not be found.
    const std::uint64_t handle[2] = {view.handle.low, view.handle.high};
    const std::uint64_t swapped[2] = {view.handle.high, view.handle.low};
    EXPECT_EQ(to_ped(handle), view.address);
    EXPECT_EQ(to_ped(swapped), nullptr);
    game.remove_ped(jason);
    EXPECT_EQ(to_ped(handle), nullptr);
}

TEST_F(StandinGame, SetterWritesFloatControlsTheBlockHolds) {
    std::byte* block = block_of(jason);
    // The setter returns 1 when it has written the value and 0 when the block holds no float
    // control of that id.
    EXPECT_EQ(call_setter(game, kBodySetterOffset, block, kBellyFat, 1.25f, 77), 1u);
    EXPECT_EQ(game.ped_body_value(jason, kBellyFat), 1.25f);
    EXPECT_EQ(game.ped_body_value(lucia, kBellyFat), 0.1f); // her own block is untouched

    EXPECT_EQ(call_setter(game, kBodySetterOffset, block, kHipWidth, 2.0f, 0), 0u); // no float
    EXPECT_EQ(call_setter(game, kBodySetterOffset, block, 0x12345678, 2.0f, 0), 0u);
    // Read from the table itself: the refused call with 2.0 has left the old 1.0 in place.
    EXPECT_EQ(control_table(reinterpret_cast<std::uintptr_t>(block)).at(kHipWidth).value, 1.0f);

    const std::vector<SetterCall> calls = game.setter_calls();
    // The two refused calls are logged as well, so the log counts calls and not writes.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].block, block);
    EXPECT_EQ(calls[0].id, kBellyFat);
    EXPECT_EQ(calls[0].value, 1.25f);
    EXPECT_EQ(calls[0].fourth, 77u);
    EXPECT_FALSE(calls[0].on_game_thread);
}

// A hook stub runs its own copy of the prologue and jumps to the code after it.
TEST_F(StandinGame, SetterGoesOnAfterItsPrologueRunElsewhere) {
    CodePages pages;
    CodeBuilder stub(pages.address());
    // The copied prologue sets up the stack just as the original would. The setter's body can then
    // go on from there, and its own epilogue returns straight to whoever called the stub.
    stub.bytes(bytes_at(game.image().at(kBodySetterOffset), sizeof kBodySetterPrologue));
    stub.jmp_absolute(game.address(kBodySetterGoesOnOffset));
    pages.place(stub);

    const auto setter = reinterpret_cast<BodySetter>(stub.origin());
    EXPECT_EQ(setter(block_of(lucia), kHipFat, 0.75f, 5), 1u);
    EXPECT_EQ(game.ped_body_value(lucia, kHipFat), 0.75f);
    EXPECT_EQ(setter(block_of(lucia), kBiceps, 0.75f, 5), 0u); // Lucia's holds it as no float
}

// --- the world ---

TEST_F(StandinGame, ChainFromAPedLeadsToTheBlockWithTheCharactersControls) {
    const struct {
        PedId ped;
        std::size_t slider_controls;
        std::uint32_t not_a_float;
        std::map<std::uint32_t, float> some_values;
    } cases[] = {
        {jason, 52, kHipWidth, {{kBellyFat, 0.25f}, {kChestMuscle, 0.08f}, {kBiceps, 0.86f}}},
        {lucia, 51, kBiceps, {{kBellyFat, 0.1f}, {kHipFat, 0.25f}, {kChestMuscle, 0.0f}}},
    };
    for (const auto& c : cases) {
        const PedView view = game.ped(c.ped);
        EXPECT_GT(reinterpret_cast<std::uintptr_t>(view.model), kLowestPointer);
        EXPECT_EQ(
            read<std::byte*>(reinterpret_cast<std::uintptr_t>(view.address) + World::kModelField),
            view.model);
        // The walk uses nothing from the view but the ped's address, so it checks on its own the
        // block that the game names.
        const std::uintptr_t block =
            walk_to_block(game, reinterpret_cast<std::uintptr_t>(view.address));
        ASSERT_EQ(block, reinterpret_cast<std::uintptr_t>(view.chain.block));

        const auto entries = control_table(block);
        std::map<std::uint32_t, float> floats;
        for (const auto& [id, entry] : entries) {
            if (entry.tag == kFloatControlTag) {
                floats[id] = entry.value;
            }
        }
        // For Jason this is 52 + 3 = 55 floats among 56 entries, for Lucia 51 + 3 = 54 among 55.
        // The entry left over is the one control that her or his body holds as no float.
        EXPECT_EQ(floats.size(), c.slider_controls + 3); // and three foreign controls
        EXPECT_EQ(entries.size(), floats.size() + 1);
        EXPECT_FALSE(floats.contains(c.not_a_float));
        EXPECT_TRUE(entries.contains(c.not_a_float));
        EXPECT_EQ(floats.at(kForeignControl), 1.0f);
        for (const auto& [id, value] : c.some_values) {
            EXPECT_EQ(floats.at(id), value) << std::hex << id;
        }
        // Before anything is set, the values the game would apply are the ones already in the
        // block.
        EXPECT_EQ(floats, game.own_body_values(c.ped));
    }
}

TEST_F(StandinGame, PedWithoutABodyHasNoEntityKey) {
    const PedId stranger = game.add_ped({0x11223344, BodyOf::none, 0});
    const PedView view = game.ped(stranger);
    EXPECT_EQ(read<std::uint32_t>(reinterpret_cast<std::uintptr_t>(view.address) +
                                  World::kEntityKeyField),
              0u);
    // The walk stops at the key of 0 and doesn't call the lookup.
    EXPECT_EQ(walk_to_block(game, reinterpret_cast<std::uintptr_t>(view.address)), 0u);
    EXPECT_NE(view.model, game.ped(jason).model);
}

TEST_F(StandinGame, BrokenChainLeadsIntoAnUnmappedOrGuardedPageUntilMended) {
    const ChainLink links[] = {
        ChainLink::first_component, ChainLink::second_object, ChainLink::second_component,
        ChainLink::block_table,     ChainLink::block,         ChainLink::control_table,
        ChainLink::value_array};
    const PedView view = game.ped(jason);
    const auto ped = reinterpret_cast<std::uintptr_t>(view.address);
    for (const ChainLink link : links) {
        for (const Trap trap : {Trap::unmapped, Trap::guard_page}) {
            game.break_chain(jason, link, trap);
            const auto field = reinterpret_cast<std::uintptr_t>(link_field(view.chain, link));
            // Only the pointer in the broken field is read, and the page behind it is merely
            // queried. Following it would fault or use up the guard.
            const MEMORY_BASIC_INFORMATION region = region_at(read<std::uintptr_t>(field));
            if (trap == Trap::unmapped) {
                EXPECT_NE(region.State, static_cast<DWORD>(MEM_COMMIT));
            } else {
                EXPECT_NE(region.Protect & PAGE_GUARD, 0u);
            }
            // The body value stays readable while a link on the way to the block is broken, and is
            // gone only when the block's own pointer to its table or values is.
            const bool block_fields =
                link == ChainLink::control_table || link == ChainLink::value_array;
            EXPECT_EQ(game.ped_body_value(jason, kBellyFat).has_value(), !block_fields);
            // Mending has to come before the walk, whose plain reads would fault on the broken
            // link.
            game.mend_chain(jason);
            EXPECT_EQ(walk_to_block(game, ped), reinterpret_cast<std::uintptr_t>(view.chain.block));
        }
    }
}

TEST_F(StandinGame, EmptiedSlotsLeadToNoBlockUntilMended) {
    const auto ped = reinterpret_cast<std::uintptr_t>(game.ped(lucia).address);
    game.empty_component_slots(lucia);
    EXPECT_EQ(walk_to_block(game, ped), 0u);
    // Without this the walk would still end at the empty component slots and the empty block slot
    // would go untested.
    game.mend_chain(lucia);
    game.empty_block_slot(lucia);
    EXPECT_EQ(walk_to_block(game, ped), 0u);
    game.mend_chain(lucia);
    EXPECT_EQ(walk_to_block(game, ped), reinterpret_cast<std::uintptr_t>(block_of(lucia)));
}

TEST_F(StandinGame, CutControlTableEndsInAnUncommittedPage) {
    const auto block = reinterpret_cast<std::uintptr_t>(block_of(jason));
    const auto table = read<std::uintptr_t>(block + kControlTableField);
    const std::size_t kept = kControlEntrySize * 5;
    const Bytes first_entries = bytes_at(reinterpret_cast<const void*>(table), kept);
    game.cut_control_table(jason, 5);
    const auto cut = read<std::uintptr_t>(block + kControlTableField);
    EXPECT_EQ(region_at(cut).State, static_cast<DWORD>(MEM_COMMIT));
    // The sixth entry would begin exactly here, so a reader that goes past the five kept entries
    // faults on its first byte.
    EXPECT_NE(region_at(cut + kept).State, static_cast<DWORD>(MEM_COMMIT));
    EXPECT_EQ(bytes_at(reinterpret_cast<const void*>(cut), kept), first_entries);
    EXPECT_FALSE(game.ped_body_value(jason, kBellyFat).has_value());
    game.mend_chain(jason);
    // The old pointer is back, so the cut worked on a copy and left the original table alone.
    EXPECT_EQ(read<std::uintptr_t>(block + kControlTableField), table);
    EXPECT_EQ(game.ped_body_value(jason, kBellyFat), 0.25f);
}

// --- unwinding ---

TEST_F(StandinGame, EveryGeneratedFunctionIsRegistered) {
    // The two lookups have a second function at a fixed distance, and a call site lies
    // kCallSiteLeadIn bytes into its function, so the subtraction gives the function's start.
    const std::uint64_t functions[] = {kEntityLookupOffset,
                                       kEntityLookupOffset + kRecordFinderDistance,
                                       kHandleToPedOffset,
                                       kHandleToPedOffset + kRecordFinderDistance,
                                       kBodySetterOffset,
                                       kOwnValuesCallSite - kCallSiteLeadIn,
                                       kMuscleValuesCallSite - kCallSiteLeadIn};
    for (const std::uint64_t begin : functions) {
        DWORD64 base = 0;
        // Asks for an address one byte into the function, so the entry must cover the code and not
        // just name its start. The begin address is relative to the image and so equals the
        // offset.
        const RUNTIME_FUNCTION* function =
            RtlLookupFunctionEntry(game.address(begin) + 1, &base, nullptr);
        ASSERT_NE(function, nullptr) << std::hex << "game+" << begin;
        EXPECT_EQ(base, game.address(0));
        EXPECT_EQ(function->BeginAddress, begin);
    }
}

TEST_F(StandinGame, UnwindingFromInsideARoutineRestoresItsCaller) {
    const PedView view = game.ped(jason);
    const std::uint64_t handle[2] = {view.handle.low, view.handle.high};
    const struct {
        const char* name;
        std::uint64_t offset;
        // The probe runs one call deeper in the two lookups, inside their second function, so they
        // show two frames in the image and the setter one.
        int generated_frames;
        std::function<void(const MarkedCaller&)> call;
    } routines[] = {
        {"entity lookup", kEntityLookupOffset, 2,
         [&](const MarkedCaller& caller) { caller.entry<EntityLookup>()(view.entity_key); }},
        {"handle to ped", kHandleToPedOffset, 2,
         [&](const MarkedCaller& caller) { caller.entry<HandleToPed>()(handle); }},
        {"setter", kBodySetterOffset, 1,
         [&](const MarkedCaller& caller) {
             caller.entry<BodySetter>()(view.chain.block, kBellyFat, 0.5f, 0);
         }},
    };
    for (const auto& r : routines) {
        SCOPED_TRACE(r.name);
        const MarkedCaller caller(game.address(r.offset));
        // Stays empty if the routine never reaches the probe, which the assertion after the call
        // tells apart from a walk that went wrong.
        std::optional<Walk> walk;
        game.set_routine_probe([&] {
            walk =
                walk_up(game, [&](std::uintptr_t rip) { return rip == caller.return_address(); });
        });
        r.call(caller);
        // The probe holds references to locals of this loop, so it is taken out before they go.
        game.set_routine_probe({});
        ASSERT_TRUE(walk.has_value());
        EXPECT_TRUE(walk->every_image_frame_found);
        EXPECT_EQ(walk->image_frames, r.generated_frames);
        ASSERT_TRUE(walk->stopped.has_value());
        const CONTEXT& at_caller = *walk->stopped;
        // The call pushes 8 bytes and the return takes them off, so after unwinding rsp must equal
        // the value noted right before the call.
        EXPECT_EQ(at_caller.Rsp, caller.rsp_at_call());
        const DWORD64 restored[] = {at_caller.Rbx, at_caller.Rbp, at_caller.Rsi, at_caller.Rdi,
                                    at_caller.R12, at_caller.R13, at_caller.R14, at_caller.R15};
        for (std::size_t i = 0; i < MarkedCaller::kSaved.size(); ++i) {
            EXPECT_EQ(restored[i], MarkedCaller::marker(MarkedCaller::kSaved[i])) << i;
        }
    }
}

// --- the game's threads ---

TEST_F(StandinGame, GameFrameAppliesOwnValuesFromTheTwoCallSites) {
    const std::uintptr_t own_site = game.address(kOwnValuesCallSite);
    const std::uintptr_t muscle_site = game.address(kMuscleValuesCallSite);
    // Filled by the probe in the order of the setter calls, which is what lets it be compared with
    // the log entry by entry further down.
    std::vector<std::uintptr_t> unwound_to;
    // The frame's poses run the probe too, and unwind to neither site: only
    // what reaches a site is kept, so a setter call that doesn't goes missing.
    game.set_routine_probe([&] {
        const Walk walk = walk_up(
            game, [&](std::uintptr_t rip) { return rip == own_site || rip == muscle_site; });
        if (walk.stopped)
            unwound_to.push_back(walk.stopped->Rip);
    });
    game.set_own_body_value(jason, kBellyFat, 0.9f);
    // The site is given along with the value, so Lucia's kHipFat is applied from the muscle site.
    game.set_own_body_value(lucia, kHipFat, 0.7f, ApplySite::muscle);
    game.run_frame();
    game.set_routine_probe({});

    EXPECT_EQ(game.ped_body_value(jason, kBellyFat), 0.9f);
    EXPECT_EQ(game.ped_body_value(lucia, kHipFat), 0.7f);
    const std::map<std::pair<std::byte*, std::uint32_t>, std::uintptr_t> sites = {
        {{block_of(jason), kBellyFat}, own_site},
        {{block_of(jason), kForeignControl}, own_site},
        {{block_of(jason), kChestMuscle}, muscle_site},
        {{block_of(jason), kBiceps}, muscle_site},
        {{block_of(lucia), kHipFat}, muscle_site},
        {{block_of(lucia), kChestMuscle}, muscle_site},
    };
    const std::vector<SetterCall> calls = game.setter_calls();
    // A frame applies each own value of both peds once, changed or not.
    EXPECT_EQ(calls.size(),
              game.own_body_values(jason).size() + game.own_body_values(lucia).size());
    // The loop below indexes both lists with one counter, so it may run only if they are equally
    // long.
    ASSERT_EQ(unwound_to.size(), calls.size());
    std::size_t sites_seen = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (const auto site = sites.find({calls[i].block, calls[i].id}); site != sites.end()) {
            EXPECT_EQ(calls[i].caller, site->second) << std::hex << calls[i].id;
            ++sites_seen;
        }
        // The unwinder and the setter's own record have to name the same return address, for
        // controls outside the six above too.
        EXPECT_EQ(unwound_to[i], calls[i].caller);
        EXPECT_TRUE(calls[i].on_game_thread);
        const PedId ped = calls[i].block == block_of(jason) ? jason : lucia;
        EXPECT_EQ(calls[i].fourth, reinterpret_cast<std::uint64_t>(game.ped(ped).address));
    }
    // A control that was never set would simply not be found in the loop. This count makes it
    // fail.
    EXPECT_EQ(sites_seen, sites.size());
}

TEST_F(StandinGame, GoneAndBrokenPedsAreNotApplied) {
    // One ped is gone and the other has a broken chain, so the frame has nobody left to apply
    // values to.
    game.remove_ped(lucia);
    game.break_chain(jason, ChainLink::value_array, Trap::unmapped);
    game.run_frame();
    EXPECT_TRUE(game.setter_calls().empty());
    game.mend_chain(jason);
    game.run_frame();
    EXPECT_EQ(game.setter_calls().size(), game.own_body_values(jason).size());
}

TEST_F(StandinGame, StormThreadsCallTheSetterUntilStopped) {
    game.start_setter_storm(8);
    // Only a storm that never gets going meets the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (game.storm_calls() < 10000 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_GE(game.storm_calls(), 10000u);
    game.stop_setter_storm();
    // The count is read after the stop and must not move again, not even through the frame's own
    // setter calls.
    const std::uint64_t stopped_at = game.storm_calls();
    game.run_frame();
    EXPECT_EQ(game.storm_calls(), stopped_at);
    for (const SetterCall& call : game.setter_calls()) {
        EXPECT_TRUE(call.on_game_thread); // the frame's; the storm's are only counted
    }
    EXPECT_EQ(game.setter_calls().size(),
              game.own_body_values(jason).size() + game.own_body_values(lucia).size());
}

// --- natives through the bridge ---

std::array<std::uint64_t, 2> run_native(std::uint64_t hash, std::vector<std::uint64_t> args) {
    // The bridge takes the hash first, then the arguments one by one in order, then the call. Two
    // words of the result are copied out at once, and natives that answer with one word are
    // expected to leave 0 in the second.
    nativeInit(hash);
    for (const std::uint64_t arg : args) {
        nativePush64(arg);
    }
    const std::uint64_t* result = nativeCall();
    return {result[0], result[1]};
}

TEST_F(StandinGame, NativesAnswerThroughTheBridge) {
    // This ped has Lucia's body but a model hash of its own. It is both the played ped and the ped
    // of the second character, which shows that a character's handle and its ped's handle are
    // different things.
    const PedId stranger = game.add_ped({0x11223344, BodyOf::lucia, 1});
    game.set_played(stranger);
    game.set_character_ped(1, stranger);
    game.set_game_time(1'234'567'890);
    const PedHandle played = game.ped(stranger).handle;
    const PedHandle jasons = game.ped(jason).handle;
    const PedHandle lucias_character = kCharacterHandles[1];
    // Swapped handle halves, a model hash pushed with its upper half set and an unknown native all
    // answer with zeros, not with a failure.
    const struct {
        std::uint64_t hash;
        std::vector<std::uint64_t> args;
        std::array<std::uint64_t, 2> result;
    } cases[] = {
        {kPlayedPedNative, {}, {played.low, played.high}},
        {kPedExistsNative, {played.low, played.high}, {1, 0}},
        {kPedExistsNative, {played.high, played.low}, {0, 0}},
        {kModelHashNative, {jasons.low, jasons.high}, {kJasonModelHash, 0}},
        {kModelHashNative, {played.low, played.high}, {0x11223344, 0}},
        {kCharacterHandleNative, {kLuciaModelHash}, {lucias_character.low, lucias_character.high}},
        {kCharacterHandleNative, {0xFFFFFFFF00000000 | kLuciaModelHash}, {0, 0}}, // sign-extended
        {kCharacterPedNative,
         {lucias_character.low, lucias_character.high},
         {played.low, played.high}},
        {kCharacterPedNative, {kCharacterHandles[0].low, kCharacterHandles[0].high}, {0, 0}},
        {kGameTimeNative, {}, {1'234'567'890, 0}},
        {0x0123456789ABCDEF, {7}, {0, 0}},
    };
    EXPECT_EQ(getGameBase(), game.image().base());
    // Drops earlier calls, so that entry i of the log belongs to case i.
    game.clear_native_calls();
    for (const auto& c : cases) {
        EXPECT_EQ(run_native(c.hash, c.args), c.result) << std::hex << c.hash;
    }
    const std::vector<NativeCall> calls = game.native_calls();
    ASSERT_EQ(calls.size(), std::size(cases));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].hash, cases[i].hash);
        EXPECT_EQ(calls[i].args, cases[i].args);
    }
    game.remove_ped(stranger);
    EXPECT_EQ(run_native(kPedExistsNative, {played.low, played.high})[0], 0u);
    game.set_played(kNoPed);
    EXPECT_EQ(run_native(kPlayedPedNative, {}), (std::array<std::uint64_t, 2>{0, 0}));
}

TEST(StandinGameBridge, GameGoneLeavesTheBridgeWithoutBase) {
    {
        // The base is there only as long as a game lives. The inner scope ends this one before the
        // second check.
        const Game game;
        EXPECT_NE(getGameBase(), nullptr);
    }
    EXPECT_EQ(getGameBase(), nullptr);
}

// A bone turned by the animation turns its children with it and carries
// them round its joint; the root's offset carries the whole body.
TEST_F(StandinGame, ATurnedBoneTurnsAndCarriesItsChildrenInModelSpace) {
    game.dress(lucia, outfit_of({}));
    game.run_frame();
    SkeletonView view = game.skeleton(lucia);
    const int upper_arm = view.bone("skel_l_upperarm");
    const int forearm = view.bone("skel_l_forearm");
    const int hand = view.bone("skel_l_hand");
    // Kept as the rest position, from which the moved pose is worked out after the second frame.
    const Float3 shoulder = view.model(upper_arm);
    const Float3 hip = view.model(view.bone("MH_L_HipSide"));
    auto expect_at = [](const Float3& actual, const Float3& expected) {
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-5f) << i;
    };
    // At rest the arm hangs straight down: 28 cm to the elbow, 25 to the hand.
    expect_at(view.model(hand), {shoulder[0], shoulder[1], shoulder[2] - 0.53f});

    // Held out sideways with the elbow bent 90 degrees, the body 1 m aside.
    game.move(lucia, arms_moved(view, {.out = 90, .elbow = 90}, {}, {1, 0.5f, 0}));
    game.run_frame();
    view = game.skeleton(lucia);
    // The upper arm's own turn doesn't move its joint, so the shoulder shifts by the root's offset
    // (1, 0.5, 0) alone.
    const Float3 carried{shoulder[0] + 1, shoulder[1] + 0.5f, shoulder[2]};
    expect_at(view.model(upper_arm), carried);
    // The turn of 90 degrees takes the hanging upper arm from (0, 0, -0.28) to (0.28, 0, 0), so
    // the elbow is level with the shoulder.
    expect_at(view.model(forearm), {carried[0] + 0.28f, carried[1], carried[2]});
    const Float3 upper_x = turn(view.model_rotation(upper_arm), {1, 0, 0});
    expect_at(upper_x, {1, 0, 0});
    // The forearm's turn is in the upper arm's frame: its x now leaves the
    // upper arm's at a right angle, and the hand lies along it.
    const Float3 forearm_x = turn(view.model_rotation(forearm), {1, 0, 0});
    // Only the right angle to the upper arm is asked for. Which way the elbow bends within that
    // plane is left open, and the hand is checked against the direction found.
    EXPECT_NEAR(forearm_x[0], 0, 1e-5f);
    const Float3 hand_at = view.model(hand);
    const Float3 elbow_at = view.model(forearm);
    expect_at(hand_at, {elbow_at[0] + 0.25f * forearm_x[0], elbow_at[1] + 0.25f * forearm_x[1],
                        elbow_at[2] + 0.25f * forearm_x[2]});
    // A bone the animation does not turn is only carried.
    expect_at(view.model(view.bone("MH_L_HipSide")), {hip[0] + 1, hip[1] + 0.5f, hip[2]});
}

// The model-space pass in SSE gives what compose and turn give, bit for bit,
// on random transforms, and leaves the float after each triple alone.
TEST(StandinGameModelTransform, GivesTheBitsOfTheScalarTurnAndLeavesThePaddingAlone) {
    // A fixed seed gives the same transforms on each run, so a failing round can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-2, 2);
    for (int round = 0; round < 1000; ++round) {
        // Floats 0 to 3 are the rotation, 4 to 6 the offset and 8 to 10 the scale. 7 and 11 are
        // padding.
        std::array<float, 12> local, parent;
        for (float& f : local)
            f = value(random);
        for (float& f : parent)
            f = value(random);
        std::array<float, 12> model;
        // Marks the padding with a known value. It must still be 0.25 in floats 7 and 11 after the
        // call.
        model.fill(0.25f);
        model_transform(local.data(), parent.data(), model.data());

        // The order matters: the child's offset is first scaled by the parent, then turned by the
        // parent's rotation, and only then added to the parent's offset.
        const Float4 rotation{parent[0], parent[1], parent[2], parent[3]};
        const Float3 offset =
            turn(rotation, {local[4] * parent[8], local[5] * parent[9], local[6] * parent[10]});
        const Float4 turned = compose(rotation, {local[0], local[1], local[2], local[3]});
        const std::array<float, 12> expected{turned[0],
                                             turned[1],
                                             turned[2],
                                             turned[3],
                                             parent[4] + offset[0],
                                             parent[5] + offset[1],
                                             parent[6] + offset[2],
                                             0.25f,
                                             local[8] * parent[8],
                                             local[9] * parent[9],
                                             local[10] * parent[10],
                                             0.25f};
        // Comparing bytes also tells 0 from -0, which == would not, and allows no rounding
        // difference, so the order of the float operations in the SSE code counts.
        ASSERT_EQ(std::memcmp(model.data(), expected.data(), sizeof model), 0) << round;
    }
}

// --- faults on purpose ---

Bytes setter_prologue(const Game& game) {
    return bytes_at(game.image().at(kBodySetterOffset), sizeof kBodySetterPrologue);
}

TEST_F(StandinGame, ChangedSiteByteIsLeftAloneByTheGameAndRestored) {
    const Bytes live = setter_prologue(game);
    const std::size_t last = live.size() - 1;
    game.change_site_byte(kBodySetterOffset + last);
    const Bytes changed = setter_prologue(game);
    // The first difference is at the last byte, so the bytes before it are unchanged.
    EXPECT_EQ(std::ranges::mismatch(live, changed).in1 - live.begin(), last);
    EXPECT_NE(changed[last], live[last]);
    // With one byte of the prologue changed the frame makes no setter calls, and they come back
    // once the site is restored.
    game.run_frame();
    EXPECT_TRUE(game.setter_calls().empty());
    game.restore_sites();
    EXPECT_EQ(setter_prologue(game), live);
    game.run_frame();
    EXPECT_FALSE(game.setter_calls().empty());
}

TEST_F(StandinGame, SetterHookedElsewhereStillWorks) {
    const Bytes live = setter_prologue(game);
    game.hook_setter_elsewhere();
    const Bytes hooked = setter_prologue(game);
    // FF 25 is the x64 jump through an address in memory, so the setter now begins by leaving for
    // other code. The value set below must still arrive.
    EXPECT_EQ(Bytes(hooked.begin(), hooked.begin() + 2), (Bytes{0xFF, 0x25}));
    game.set_own_body_value(jason, kBellyFat, 1.5f);
    game.run_frame();
    EXPECT_EQ(game.ped_body_value(jason, kBellyFat), 1.5f);
    game.restore_sites();
    EXPECT_EQ(setter_prologue(game), live);
}

TEST_F(StandinGame, HeldThreadSitsInsideTheIntactSetterUntilReleased) {
    const std::uintptr_t site = game.address(kBodySetterOffset);
    const std::uintptr_t goes_on = game.address(kBodySetterGoesOnOffset);
    const Bytes live = setter_prologue(game);
    game.hold_thread_in_setter(4);
    // The thread is held while the setter's bytes are those of the build, so a reader of the site
    // can't tell from them that somebody is inside.
    EXPECT_EQ(setter_prologue(game), live);
    EXPECT_EQ(threads_inside(site, goes_on), 1);
    // A range of one byte proves that the thread stands exactly 4 bytes into the setter.
    EXPECT_EQ(threads_inside(site + 4, site + 5), 1);
    game.release_held_thread();
    EXPECT_EQ(threads_inside(site, goes_on), 0);
    const std::vector<SetterCall> calls = game.setter_calls();
    // Once released, the held call runs to its end and is logged like any other, with the
    // own-values site as its caller.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].caller, game.address(kOwnValuesCallSite));
    // An offset of 3 is refused where 4 is taken, so the thread can't be held at just any byte.
    EXPECT_THROW(game.hold_thread_in_setter(3), std::invalid_argument);
}

TEST_F(StandinGame, FaultingRoutinesFaultInsideTheirOwnCode) {
    const PedView view = game.ped(jason);
    const std::uint64_t handle[2] = {view.handle.low, view.handle.high};
    const struct {
        Routine routine;
        std::uint64_t offset;
        std::function<void()> call;
    } routines[] = {
        {Routine::entity_lookup, kEntityLookupOffset,
         [&] { routine<EntityLookup>(game, kEntityLookupOffset)(view.entity_key); }},
        {Routine::handle_to_ped, kHandleToPedOffset,
         [&] { routine<HandleToPed>(game, kHandleToPedOffset)(handle); }},
        {Routine::body_setter, kBodySetterOffset,
         [&] { call_setter(game, kBodySetterOffset, view.chain.block, kBellyFat, 2.0f, 0); }},
    };
    FaultCatcher catcher;
    for (const auto& r : routines) {
        game.set_routine_faults(r.routine, true);
        const std::uintptr_t fault_at = catcher.fault_in(r.call);
        EXPECT_GE(fault_at, game.address(r.offset));
        // The fault has to lie within the first 0x60 bytes of the routine, not in some function it
        // calls elsewhere.
        EXPECT_LT(fault_at, game.address(r.offset + 0x60));
        game.set_routine_faults(r.routine, false);
        // The same call runs through once the switch is off, so the fault came from the switch and
        // not from the arguments.
        EXPECT_EQ(catcher.fault_in(r.call), 0u);
    }
    // The game's own threads keep setting bodies.
    game.set_routine_faults(Routine::body_setter, true);
    game.set_own_body_value(jason, kBellyFat, 0.6f);
    // The setter is still told to fault here, yet the frame writes its value. The catcher isn't
    // armed at this point, so a violation on a game thread would not be caught by it.
    game.run_frame();
    EXPECT_EQ(game.ped_body_value(jason, kBellyFat), 0.6f);
}

} // namespace
} // namespace standin
