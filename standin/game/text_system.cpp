#include "text_system.h"

#include "game_heap.h"

#include <cstring>
#include <stdexcept>

namespace standin {
namespace {

constexpr std::size_t kPageSize = 0x1000;
// Texts and entries; the first page is never committed, for faults.
constexpr std::size_t kMemorySize = 0x100000;

// The lock object: the text system's own object, how often the holder has
// taken the lock, and the holder's thread id (none: all ones), which the
// leave routine clears with the 64-bit word it shares.
constexpr std::size_t kLockSystemField = 0x0;
constexpr std::size_t kLockDepthField = 0x10;
constexpr std::size_t kLockOwnerField = 0x1C;
constexpr std::size_t kLockObjectSize = 0x20;
constexpr std::uint32_t kNoOwner = 0xFFFFFFFF;
// The key every lookup of the game's texts names.
constexpr std::uint64_t kTextKey = 0xFFFFFFFF00000000;

// An entry: its owner, then its text. An owner: its table, then the mark.
constexpr std::size_t kEntryOwnerField = 0x0;
constexpr std::size_t kEntryTextField = 0x8;
constexpr std::size_t kEntrySize = 0x10;
constexpr std::size_t kOwnerMarkField = 0x8;
constexpr std::size_t kOwnerSize = 0x10;

// Where the anchor calls the routines it names.
constexpr std::size_t kAnchorWrapperCall = 47;
constexpr std::size_t kAnchorLeaveCall = 61;
// Where it keeps the hash: mov esi, ecx, which another encoding writes 8B F1.
constexpr std::size_t kAnchorMoveHash = 14;
constexpr std::uint8_t kMoveHash[] = {0x89, 0xCE};
constexpr std::uint8_t kMoveHashOtherwise[] = {0x8B, 0xF1};

constexpr std::uint8_t kOwnerMarkCode[] = {0x48, 0x8B, 0x41, 0x08,       // mov rax, [rcx+8]
                                           0xC5, 0xF8, 0x57, 0xC0,       // vxorps xmm0, xmm0, xmm0
                                           0x49, 0x89, 0x40, 0x18,       // mov [r8+18h], rax
                                           0xC4, 0xC1, 0x78, 0x11, 0x00, // vmovups [r8], xmm0
                                           0x66, 0x41, 0xC7, 0x40, 0x10,
                                           0x00, 0x00,                   // mov word [r8+10h], 0
                                           0x48, 0x83, 0x79, 0x08, 0x00, // cmp qword [rcx+8], 0
                                           0x0F, 0x95, 0xC0,             // setne al
                                           0xC3};                        // ret

// Each routine's saved registers, pushed in this order, and its stack.
constexpr Reg kAnchorSaved[] = {Reg::rsi, Reg::rdi, Reg::rbx};
constexpr std::uint32_t kAnchorStack = 0x30;
constexpr std::uint32_t kWrapperStack = 0x40;
constexpr Reg kLookupSaved[] = {Reg::r15, Reg::r14, Reg::r13, Reg::r12,
                                Reg::rsi, Reg::rdi, Reg::rbp, Reg::rbx};
constexpr std::uint32_t kLookupStack = 0x78;
constexpr Reg kEnterSaved[] = {Reg::r15, Reg::r14, Reg::rsi, Reg::rdi, Reg::rbp, Reg::rbx};
constexpr std::uint32_t kEnterStack = 0x28;

// A rip-relative 32-bit displacement to target, as the last 4 bytes of the
// instruction being written.
void displacement_to(CodeBuilder& code, std::uintptr_t target) {
    const auto value = static_cast<std::int32_t>(target - (code.here() + 4));
    std::uint8_t bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);
    code.bytes(bytes);
}

void expect_at(const CodeBuilder& code, std::size_t offset, const char* what) {
    if (code.size() != offset) {
        throw std::logic_error(what);
    }
}

// The routine the game's screens call with a hash (ecx): the text it finds
// under the lock, or 0.
void place_anchor(GameImage& image) {
    CodeBuilder code(image.address(kTextAnchorOffset));
    code.begin_framed_function(kAnchorSaved, kAnchorStack);
    code.bytes({0x48, 0x8D, 0x3D}); // lea rdi, [rip + the lock object]
    displacement_to(code, image.address(kTextLockObjectOffset));
    expect_at(code, kAnchorMoveHash, "the anchor keeps the hash elsewhere");
    code.bytes(kMoveHash);          // mov esi, ecx: the hash
    code.bytes({0x48, 0x89, 0xF9}); // mov rcx, rdi
    code.call(image.address(kTextLockEnterOffset));
    code.mov(Reg::rax, kTextKey);
    expect_at(code, kTextAnchorSignatureSize, "the anchor's signature is not where it belongs");
    code.bytes({0x48, 0x89, 0x44, 0x24, 0x28}); // mov [rsp+28h], rax
    code.bytes({0x48, 0x8D, 0x4C, 0x24, 0x28}); // lea rcx, [rsp+28h]: the key
    code.bytes({0x89, 0xF2});                   // mov edx, esi
    code.nop();
    expect_at(code, kAnchorWrapperCall, "the anchor's wrapper call is not where it belongs");
    code.call(image.address(kTextWrapperOffset));
    code.bytes({0x48, 0x89, 0xC3}); // mov rbx, rax: the text
    code.bytes({0x48, 0x89, 0xF9}); // mov rcx, rdi
    code.bytes({0x0F, 0x1F, 0x00}); // nop
    expect_at(code, kAnchorLeaveCall, "the anchor's leave call is not where it belongs");
    code.call(image.address(kTextLockLeaveOffset));
    code.bytes({0x48, 0x89, 0xD8}); // mov rax, rbx
    code.leave_frame(kAnchorSaved, kAnchorStack);
    code.end_function();
    image.place(code);
}

// Key address in rcx, hash in edx: the lookup with its last argument 0, and
// the text of the entry it finds, or 0.
void place_wrapper(GameImage& image) {
    CodeBuilder code(image.address(kTextWrapperOffset));
    const auto none = code.label();
    code.begin_framed_function(kAnchorSaved, kWrapperStack);
    code.bytes({0x45, 0x31, 0xC9}); // xor r9d, r9d
    code.bytes({0x31, 0xF6});       // xor esi, esi
    code.call(image.address(kTextLookupOffset));
    code.bytes({0x48, 0x85, 0xC0}); // test rax, rax
    code.je(none);
    code.bytes({0x48, 0x8B, 0x40, 0x08}); // mov rax, [rax+8]: the entry's text
    code.bind(none);
    code.leave_frame(kAnchorSaved, kWrapperStack);
    code.end_function();
    image.place(code);
}

// Its four arguments and self as fifth to the C++ part, whose entry it
// returns. It keeps xmm6 as the game's routine does, and changes it nowhere,
// so the unwind data needs no word of it.
void place_lookup(GameImage& image, const void* handler, const void* self) {
    CodeBuilder code(image.address(kTextLookupOffset));
    code.begin_framed_function(kLookupSaved, kLookupStack);
    code.bytes({0xC5, 0xF9, 0x7F, 0x74, 0x24, 0x60}); // vmovdqa [rsp+60h], xmm6
    code.mov(Reg::rax, reinterpret_cast<std::uintptr_t>(self));
    code.bytes({0x48, 0x89, 0x44, 0x24, 0x20}); // mov [rsp+20h], rax
    code.mov(Reg::rax, reinterpret_cast<std::uintptr_t>(handler));
    code.call(Reg::rax);
    code.bytes({0xC5, 0xF9, 0x6F, 0x74, 0x24, 0x60}); // vmovdqa xmm6, [rsp+60h]
    code.leave_frame(kLookupSaved, kLookupStack);
    code.end_function();
    image.place(code);
}

// The lock object in rcx; the holder seen goes to the C++ part, which takes
// the lock or counts the holder's taking it again.
void place_lock_enter(GameImage& image, const void* handler) {
    CodeBuilder code(image.address(kTextLockEnterOffset));
    code.begin_framed_function(kEnterSaved, kEnterStack);
    code.bytes({0x8B, 0x69, 0x1C}); // mov ebp, [rcx+1Ch]: the holder
    code.bytes({0x48, 0x89, 0xEA}); // mov rdx, rbp
    code.mov(Reg::rax, reinterpret_cast<std::uintptr_t>(handler));
    code.call(Reg::rax);
    code.nop(); // the call returns to an instruction, not into the epilogue
    code.leave_frame(kEnterSaved, kEnterStack);
    code.end_function();
    image.place(code);
}

// The lock object in rcx: counts one taking off; after the last, clears the
// holder and goes on to the C++ part, which lets the lock go. A leaf until
// then, it needs no unwind data.
void place_lock_leave(GameImage& image, const void* handler) {
    CodeBuilder code(image.address(kTextLockLeaveOffset));
    const auto still_held = code.label();
    code.bytes({0x48, 0x8B, 0x01}); // mov rax, [rcx]: the text system
    code.bytes({0xFF, 0x49, 0x10}); // dec dword [rcx+10h]
    code.jne(still_held);
    code.mov(Reg::r8, std::uint64_t{kNoOwner} << 32);
    code.bytes({0x4C, 0x89, 0x41, 0x18}); // mov [rcx+18h], r8: no holder
    code.bytes({0x48, 0x89, 0xC1});       // mov rcx, rax
    code.mov(Reg::rax, reinterpret_cast<std::uintptr_t>(handler));
    code.bytes({0xFF, 0xE0}); // jmp rax
    code.bind(still_held);
    code.ret();
    image.place(code);
}

void place_owner_mark(GameImage& image) {
    CodeBuilder code(image.address(kTextOwnerMarkOffset));
    code.bytes(kOwnerMarkCode);
    image.place(code);
}

} // namespace

TextSystem::TextSystem(GameImage& image)
    : image_(image), memory_(static_cast<std::byte*>(
                         VirtualAlloc(nullptr, kMemorySize, MEM_RESERVE, PAGE_NOACCESS))),
      used_(kPageSize) {
    if (memory_ == nullptr || VirtualAlloc(memory_ + kPageSize, kMemorySize - kPageSize, MEM_COMMIT,
                                           PAGE_READWRITE) == nullptr) {
        throw std::runtime_error("cannot reserve the text system's memory");
    }
    place_anchor(image);
    place_wrapper(image);
    place_lookup(image, reinterpret_cast<const void*>(&lookup_part), this);
    place_lock_enter(image, reinterpret_cast<const void*>(&enter_part));
    place_lock_leave(image, reinterpret_cast<const void*>(&leave_part));
    place_owner_mark(image);
    lock_enter_ = reinterpret_cast<LockRoutine>(image.address(kTextLockEnterOffset));
    lock_leave_ = reinterpret_cast<LockRoutine>(image.address(kTextLockLeaveOffset));
    anchor_ = reinterpret_cast<AnchorRoutine>(image.address(kTextAnchorOffset));

    std::uint8_t lock_object[kLockObjectSize] = {};
    TextSystem* self = this;
    std::memcpy(lock_object + kLockSystemField, &self, sizeof self);
    std::memcpy(lock_object + kLockOwnerField, &kNoOwner, sizeof kNoOwner);
    image.write(kTextLockObjectOffset, lock_object);
    lock_object_ = image.at(kTextLockObjectOffset);

    owner_ = allocate(kOwnerSize);
    put(owner_ + kOwnerMarkField, image.address(kTextOwnerMarkOffset));
    set_text(kFitnessBodyLineText, "Body Fat: ~3~");
    set_text(kRowTexts[0], "Stocky");
    set_text(kRowTexts[1], "Curvy");
    const char* const level_words[] = {"Low", "Medium", "High", "Max"};
    for (std::size_t level = 0; level < std::size(kLevelWordTexts); ++level) {
        set_text(kLevelWordTexts[level], level_words[level]);
    }
    set_text(kStaminaText, "Stamina: Fit");
}

TextSystem::~TextSystem() {
    VirtualFree(memory_, 0, MEM_RELEASE);
}

void TextSystem::set_text(std::uint32_t hash, std::string_view text) {
    lock_enter_(lock_object_);
    {
        std::lock_guard lock(table_mutex_);
        std::byte* copy = allocate(text.size() + 1);
        std::memcpy(copy, text.data(), text.size());
        std::byte*& entry = entries_[hash];
        if (entry == nullptr) {
            entry = allocate(kEntrySize);
            put(entry + kEntryOwnerField, owner_);
        }
        put(entry + kEntryTextField, copy);
    }
    lock_leave_(lock_object_);
}

std::uintptr_t TextSystem::text_pointer(std::uint32_t hash) const {
    const std::byte* found = entry(hash);
    return found != nullptr ? get<std::uintptr_t>(found + kEntryTextField) : 0;
}

std::string TextSystem::text(std::uint32_t hash) const {
    const std::uintptr_t pointer = text_pointer(hash);
    return pointer != 0 ? reinterpret_cast<const char*>(pointer) : "";
}

std::string TextSystem::look_up(std::uint32_t hash) const {
    const char* found = anchor_(hash);
    return found != nullptr ? found : "";
}

void TextSystem::give_foreign_owner(std::uint32_t hash) {
    std::lock_guard lock(table_mutex_);
    std::byte* owner = allocate(kOwnerSize);
    put(owner + kOwnerMarkField, image_.address(kTextOwnerMarkOffset) + 1);
    put(entries_.at(hash) + kEntryOwnerField, owner);
}

void TextSystem::set_faults(TextRoutine routine, bool faults) {
    faults_[static_cast<std::size_t>(routine)].store(faults);
}

void TextSystem::set_anchor_code(AnchorCode code) {
    const std::uint8_t copy_gone[kTextAnchorSignatureSize] = {};
    image_.write(kTextAnchorCopyOffset, copy_gone);
    const std::uint8_t* const move_hash =
        code == AnchorCode::never ? kMoveHashOtherwise : kMoveHash;
    image_.write(kTextAnchorOffset + kAnchorMoveHash, std::span(move_hash, 2));
    if (code == AnchorCode::twice) {
        CodeBuilder copy(image_.address(kTextAnchorCopyOffset));
        copy.bytes(std::span(reinterpret_cast<const std::uint8_t*>(image_.at(kTextAnchorOffset)),
                             kTextAnchorSignatureSize));
        image_.place(copy);
    }
}

// Within the table's lock.
std::byte* TextSystem::allocate(std::size_t size) {
    const std::size_t begin = (used_ + 15) & ~std::size_t{15};
    if (begin + size > kMemorySize) {
        throw std::runtime_error("the text system's memory is full");
    }
    used_ = begin + size;
    return memory_ + begin;
}

std::byte* TextSystem::entry(std::uint32_t hash) const {
    std::lock_guard lock(table_mutex_);
    const auto found = entries_.find(hash);
    return found != entries_.end() ? found->second : nullptr;
}

void TextSystem::fault() const {
    static_cast<void>(*reinterpret_cast<volatile const std::uint8_t*>(memory_));
}

void TextSystem::enter_part(std::byte* lock_object, std::uint32_t owner_seen) {
    auto* self = get<TextSystem*>(lock_object + kLockSystemField);
    if (self->faults(TextRoutine::lock_enter)) {
        self->fault();
    }
    const std::uint32_t me = GetCurrentThreadId();
    if (owner_seen == me) {
        put(lock_object + kLockDepthField, get<std::uint32_t>(lock_object + kLockDepthField) + 1);
        return;
    }
    AcquireSRWLockExclusive(&self->lock_);
    put(lock_object + kLockOwnerField, me);
    put(lock_object + kLockDepthField, std::uint32_t{1});
    ++self->locks_taken_;
}

void TextSystem::leave_part(TextSystem* self) {
    ReleaseSRWLockExclusive(&self->lock_);
    if (self->faults(TextRoutine::lock_leave)) {
        self->fault();
    }
}

std::byte* TextSystem::lookup_part(const std::uint64_t* key, std::uint32_t hash, std::uint64_t,
                                   std::uint64_t, TextSystem* self) {
    if (self->faults(TextRoutine::lookup)) {
        self->fault();
    }
    if (get<std::uint32_t>(self->lock_object_ + kLockOwnerField) != GetCurrentThreadId()) {
        ++self->unlocked_lookups_;
    }
    if (*key != kTextKey) {
        return nullptr;
    }
    return self->entry(hash);
}

} // namespace standin
