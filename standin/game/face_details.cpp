/*
 * Plants a table of face entries and a send routine in the game image, hooks that routine with a
 * recording layer, and lets callers change, reload and send faces. A send calls the routine's
 * address, where layer_detour copies the request's data and passes the call on through the
 * trampoline to the rest of the routine, which calls routine_work. recording_ decides whether
 * either stage keeps what it saw, and mutex_ guards both lists.
 */
#include "face_details.h"

#include "characters.h"

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace standin {
namespace {

// The first four pushes of the routine: what the layer's jump stands over.
constexpr std::size_t kLayerCovers = 8;
// Together with the return address and eight pushes, 72 bytes, this makes 384, a multiple of 16,
// so the stack is aligned at the call to routine_work.
constexpr std::uint32_t kRoutineFrame = 0x138;
constexpr std::size_t kEntrySize = 0x100;
constexpr std::uint16_t kRequestStride = 8;
// A request may send at most the largest face data there is.
constexpr std::uint32_t kMostWords = 0x40000 / 8;
constexpr std::uint32_t kOtherKind = 2;
constexpr std::uintptr_t kLowPointer = 0x8000;

using SendAgain = std::uint64_t (*)(std::uintptr_t request, std::uint64_t, std::uint64_t,
                                    std::uint64_t);

// The layer is one per process, as the program it stands for.
std::atomic<FaceDetails*> g_layer_owner{nullptr};

// What the table holds in each slot: a character's face, or something the
// plug-in passes over.
enum class Slot { empty, no_face_data, low_face_pointer, other_kind, someone_else, face };
// character and detail matter only for Slot::face; the other slots leave them at 0.
struct SlotPlan {
    Slot what;
    int character = 0;
    int detail = 0;
};
// fill_table notes an entry only for the faces planned here, so each pair that entry_of is asked
// for must be listed, and once only: a second listing would replace the first one's entry.
constexpr SlotPlan kSlots[] = {
    {Slot::empty},
    {Slot::no_face_data},
    {Slot::face, kLucia, 2},
    {Slot::other_kind},
    {Slot::face, kJason, 0},
    {Slot::someone_else},
    {Slot::face, kLucia, 0},
    {Slot::face, kJason, 3},
    {Slot::face, kLucia, 1},
    {Slot::face, kJason, 1},
    {Slot::low_face_pointer},
    {Slot::face, kLucia, 3},
    {Slot::face, kJason, 2},
    {Slot::empty},
};

// Lays the faces out by character, kFaceDetails to each; models_ and entry_of_face_ share this
// order.
std::size_t index_of(int character, int detail) {
    return static_cast<std::size_t>(character * kFaceDetails + detail);
}

} // namespace

FaceDetails::FaceDetails(GameImage& image, GameHeap& heap) : image_(image), heap_(heap) {
    for (int character = 0; character < kFaceCharacters; ++character)
        for (int detail = 0; detail < kFaceDetails; ++detail)
            models_[index_of(character, detail)] = face_model(character, detail);
    place_routine();
    fill_table();
    own_request_ = heap_.allocate(kRequestSize);
    put(own_request_ + kRequestFirstLink,
        reinterpret_cast<std::uintptr_t>(own_request_ + kRequestFirstLinked));
    put(own_request_ + kRequestSecondLink,
        reinterpret_cast<std::uintptr_t>(own_request_ + kRequestSecondLinked));
    put(own_request_ + kRequestStrideField, kRequestStride);
    // layer_detour uses the owner without a null test, so it is set before the hook is made; the
    // destructor undoes the two in reverse.
    g_layer_owner.store(this);
    layer_ = std::make_unique<ModHook>(image_.address(kSendAgainOffset), kLayerCovers,
                                       reinterpret_cast<const void*>(&layer_detour));
}

FaceDetails::~FaceDetails() {
    layer_.reset();
    g_layer_owner.store(nullptr);
}

// Eight pushes and the frame, the request kept in it, then the C++ part with
// the request and self.
void FaceDetails::place_routine() {
    CodeBuilder code(image_.address(kSendAgainOffset));
    code.begin_function();
    for (const Reg reg :
         {Reg::r15, Reg::r14, Reg::r13, Reg::r12, Reg::rsi, Reg::rdi, Reg::rbp, Reg::rbx}) {
        code.push(reg);
    }
    code.sub_rsp(kRoutineFrame);
    code.end_prologue();
    code.bytes({0x48, 0x89, 0x4C, 0x24, 0x70}); // mov [rsp+70h], rcx
    if (code.here() != image_.address(kSendAgainGoesOnOffset)) {
        throw std::logic_error("the send routine's start is not the build's");
    }
    // rcx still holds the request, so only self has to be loaded, into rdx. This object's address
    // is built into the code, which must not run once the object is gone.
    code.mov(Reg::rdx, reinterpret_cast<std::uintptr_t>(this));
    code.mov(Reg::rax, reinterpret_cast<std::uintptr_t>(&routine_work));
    code.call(Reg::rax);
    code.nop(); // the call returns to an instruction, not into the epilogue
    code.add_rsp(kRoutineFrame);
    for (const Reg reg :
         {Reg::rbx, Reg::rbp, Reg::rdi, Reg::rsi, Reg::r12, Reg::r13, Reg::r14, Reg::r15}) {
        code.pop(reg);
    }
    code.ret();
    code.end_function();
    const auto& bytes = code.code();
    // Compares from byte 8 on, past the four pushes that the hook's jump covers, before the code
    // is placed in the image.
    if (!std::equal(std::begin(kSendAgainBodyStart), std::end(kSendAgainBodyStart),
                    bytes.begin() + kLayerCovers)) {
        throw std::logic_error("the send routine's body does not start as the build's");
    }
    image_.place(code);
}

// Each call makes a fresh copy, so changes to one face's bytes reach neither the model nor another
// entry.
std::byte* FaceDetails::new_face_data(int character, int detail) {
    const FaceModel& face = model(character, detail);
    std::byte* data = heap_.allocate(face.data.size());
    std::memcpy(data, face.data.data(), face.data.size());
    return data;
}

void FaceDetails::fill_table() {
    for (const SlotPlan& plan : kSlots) {
        if (plan.what == Slot::empty) {
            // An empty slot still takes its place in the table and in the count; no_face_data
            // differs in having an entry, with a null data pointer.
            entries_.push_back(nullptr);
            continue;
        }
        std::byte* entry = heap_.allocate(kEntrySize);
        std::uintptr_t data = 0;
        switch (plan.what) {
        case Slot::face:
            data = reinterpret_cast<std::uintptr_t>(new_face_data(plan.character, plan.detail));
            entry_of_face_[index_of(plan.character, plan.detail)] = entry;
            break;
        case Slot::low_face_pointer:
            data = kLowPointer;
            break;
        case Slot::other_kind: {
            // A full copy of a real face, so that the kind field alone sets it apart.
            std::byte* other = new_face_data(kJason, 3);
            put(other + kFaceKindField, kOtherKind);
            data = reinterpret_cast<std::uintptr_t>(other);
            break;
        }
        case Slot::someone_else: {
            // Jason's packing, one step off at the first vertex: no face of his.
            std::byte* other = new_face_data(kJason, 2);
            put(other + kFaceVerticesField, get<std::uint64_t>(other + kFaceVerticesField) + 1);
            data = reinterpret_cast<std::uintptr_t>(other);
            break;
        }
        case Slot::empty:
        case Slot::no_face_data:
            break;
        }
        put(entry + kFaceDataPointerField, data);
        entries_.push_back(entry);
    }
    std::byte* table = heap_.allocate(sizeof(std::uintptr_t) * entries_.size());
    for (std::size_t slot = 0; slot < entries_.size(); ++slot) {
        put(table + sizeof(std::uintptr_t) * slot,
            reinterpret_cast<std::uintptr_t>(entries_[slot]));
    }
    image_.write_value(kFaceDetailTableOffset, reinterpret_cast<std::uintptr_t>(table));
    image_.write_value(kFaceDetailCountOffset, static_cast<std::uint32_t>(entries_.size()));
}

std::byte* FaceDetails::entry_of(int character, int detail) const {
    return entry_of_face_[index_of(character, detail)];
}

std::uintptr_t FaceDetails::face_address(int character, int detail) const {
    return get<std::uintptr_t>(entry_of(character, detail) + kFaceDataPointerField);
}

std::vector<std::uint8_t> FaceDetails::face(int character, int detail) const {
    const auto* data = reinterpret_cast<const std::uint8_t*>(face_address(character, detail));
    return {data, data + model(character, detail).data.size()};
}

void FaceDetails::write_face(int character, int detail, std::span<const std::uint8_t> bytes) {
    // bytes may be shorter than the face, replacing just its start, but must not be longer than
    // the data allocated for it.
    std::memcpy(reinterpret_cast<void*>(face_address(character, detail)), bytes.data(),
                bytes.size());
}

bool FaceDetails::is_own_face(int character, int detail) const {
    return face(character, detail) == model(character, detail).data;
}

bool FaceDetails::all_faces_are_own() const {
    for (const int character : {kJason, kLucia}) {
        for (int detail = 0; detail < kFaceDetails; ++detail) {
            if (!is_own_face(character, detail)) {
                return false;
            }
        }
    }
    return true;
}

void FaceDetails::reload_face(int character, int detail) {
    // The entry stays where it is and its pointer moves to an unchanged copy, so is_own_face holds
    // again whatever was written to the earlier one.
    put(entry_of(character, detail) + kFaceDataPointerField,
        reinterpret_cast<std::uintptr_t>(new_face_data(character, detail)));
}

void FaceDetails::send_face_again(int character, int detail) {
    // Game threads may send at once: each store is whole.
    std::atomic_ref(*reinterpret_cast<std::uintptr_t*>(own_request_ + kRequestBufferField))
        .store(face_address(character, detail), std::memory_order_relaxed);
    // The size goes in as 8-byte words: 0x40000 bytes give 0x8000, the most that layer_detour
    // accepts as well formed.
    std::atomic_ref(*reinterpret_cast<std::uint32_t*>(own_request_ + kRequestWordsField))
        .store(static_cast<std::uint32_t>(model(character, detail).data.size() / 8),
               std::memory_order_relaxed);
    // Calls the image address rather than routine_work, so that the send passes through the layer.
    reinterpret_cast<SendAgain>(image_.address(kSendAgainOffset))(
        reinterpret_cast<std::uintptr_t>(own_request_), 0, 0, 0);
}

std::vector<BufferSend> FaceDetails::sends() const {
    std::lock_guard lock(mutex_);
    return sends_;
}

std::vector<std::uintptr_t> FaceDetails::routine_requests() const {
    std::lock_guard lock(mutex_);
    return routine_requests_;
}

// Empties both lists under one lock; routine_calls_ keeps its count.
void FaceDetails::clear_calls() {
    std::lock_guard lock(mutex_);
    sends_.clear();
    routine_requests_.clear();
}

std::uint64_t FaceDetails::layer_detour(std::uintptr_t request, std::uint64_t second,
                                        std::uint64_t third, std::uint64_t fourth) {
    FaceDetails* self = g_layer_owner.load();
    // While not recording, the request is passed on without being read.
    if (!self->recording_.load(std::memory_order_relaxed)) {
        return reinterpret_cast<SendAgain>(self->layer_->trampoline())(request, second, third,
                                                                       fourth);
    }
    const auto* at = reinterpret_cast<const std::byte*>(request);
    BufferSend send;
    send.request = request;
    send.buffer = get<std::uintptr_t>(at + kRequestBufferField);
    send.words = get<std::uint32_t>(at + kRequestWordsField);
    // Both links must point into this very request, and the word count must lie from 1 to 0x8000,
    // before the buffer is read.
    send.well_formed =
        get<std::uintptr_t>(at + kRequestFirstLink) == request + kRequestFirstLinked &&
        get<std::uintptr_t>(at + kRequestSecondLink) == request + kRequestSecondLinked &&
        get<std::uint16_t>(at + kRequestStrideField) == kRequestStride && send.words >= 1 &&
        send.words <= kMostWords && send.buffer > kLowestPointer;
    // A request that fails the test is still recorded, with its bytes left empty.
    if (send.well_formed) {
        const auto* buffer = reinterpret_cast<const std::uint8_t*>(send.buffer);
        send.bytes.assign(buffer, buffer + std::size_t{send.words} * kRequestStride);
    }
    {
        // The lock ends with this block: the trampoline leads to routine_work, which may lock the
        // same mutex on this thread, and a std::mutex cannot be locked twice.
        std::lock_guard lock(self->mutex_);
        self->sends_.push_back(std::move(send));
    }
    return reinterpret_cast<SendAgain>(self->layer_->trampoline())(request, second, third, fourth);
}

std::uint64_t FaceDetails::routine_work(std::uintptr_t request, FaceDetails* self) {
    // Calls with own_request_ are counted even while not recording, whereas routine_requests_
    // takes any request but only while recording.
    if (request == reinterpret_cast<std::uintptr_t>(self->own_request_)) {
        self->routine_calls_.fetch_add(1, std::memory_order_relaxed);
    }
    if (!self->recording_.load(std::memory_order_relaxed)) {
        return 1;
    }
    std::lock_guard lock(self->mutex_);
    self->routine_requests_.push_back(request);
    return 1;
}

} // namespace standin
