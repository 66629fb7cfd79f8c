/*
 * Builds a small piece of machine code that recognises one request address in rcx and returns at
 * once, hooks the routine with a jump to it, and calls the layer with that request.
 * install_face_detour compares the game's bytes, makes the stub on first use and puts the jump in;
 * send_face_again may run only after that has succeeded, because the request lies inside the stub.
 * There is one request, refilled for each send, so sends must not overlap.
 */
#include "faces/face_detour.h"

#include "base/host.h"
#include "game/binding.h"
#include "game/code_patcher.h"
#include "game/guarded_call.h"
#include "game/guarded_memory.h"
#include "game/layout.h"
#include "game/offsets.h"

#include <array>
#include <cstring>
#include <windows.h>

namespace ampleform {
namespace {

constexpr std::uint8_t kNoOperation = 0x90;
constexpr int kInstallAttempts = 20;
constexpr std::size_t kStubSize = 256;
// The request shares the stub's allocation with the code. The routine's copied bytes and the jump
// on begin at 0x18, so together they have 0x40 - 0x18 = 40 bytes before they would run into it.
constexpr std::size_t kRequestAt = 0x40;
constexpr std::size_t kRecognitionAt = 0x0A;
constexpr std::size_t kRoutineStartAt = 0x18;
constexpr std::uint16_t kWordBytes = 8;
static_assert(kRequestAt + kBufferRequestSize <= kStubSize);

// mov rax, imm64 (the request's address follows).
constexpr std::array<std::uint8_t, 2> kLoadRequest = {0x48, 0xB8};
// cmp rcx, rax / jne +9 (to the routine's start) / pop r12 / pop r13 /
// pop r14 / pop r15 / ret: the four pushes the layer ran are undone and the
// call returns to whoever made it.
constexpr std::array<std::uint8_t, 14> kOursGoesBack = {0x48, 0x39, 0xC1, 0x75, 0x09, 0x41, 0x5C,
                                                        0x41, 0x5D, 0x41, 0x5E, 0x41, 0x5F, 0xC3};
// The jne relies on this: the instruction after it is at 0x0A + 5 = 0x0F, and 9 bytes on is 0x18.
// Changing the length of either part means changing the jump distance too.
static_assert(kRecognitionAt + kOursGoesBack.size() == kRoutineStartAt);

using SendRoutine = std::uint64_t (*)(std::uintptr_t request, std::uint64_t, std::uint64_t,
                                      std::uint64_t);

constinit CodeHook g_routine{kFaceRoutineSite, kNoOperation, false,
                             "the face layer's detour is still in place"};
// Made once per process and never freed: a later copy's jump may lead here.
std::uint8_t* g_stub = nullptr;

// Writes as many bytes as T has, so the argument's type sets the width of the field. memcpy allows
// for unaligned places such as stub + 2.
template <typename T>
void put(std::uint8_t* at, const T& value) {
    std::memcpy(at, &value, sizeof value);
}

// The recognition, then the routine's required bytes and a jump on behind them.
std::uint8_t* make_stub() {
    auto* stub = static_cast<std::uint8_t*>(
        VirtualAlloc(nullptr, kStubSize, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
    if (stub == nullptr)
        return nullptr;
    std::uint8_t* const request = stub + kRequestAt;
    std::memcpy(stub, kLoadRequest.data(), kLoadRequest.size());
    put(stub + kLoadRequest.size(), reinterpret_cast<std::uintptr_t>(request));
    std::memcpy(stub + kRecognitionAt, kOursGoesBack.data(), kOursGoesBack.size());
    const auto& start = kFaceRoutineSite.required;
    std::memcpy(stub + kRoutineStartAt, start.data(), start.size());
    const auto on = absolute_jump(game_address(kFaceRoutineSite.resume));
    std::memcpy(stub + kRoutineStartAt + start.size(), on.data(), on.size());

    // The request points into itself by absolute address, so a copy of it elsewhere would need
    // both links set again. Fields not set here stay 0, since VirtualAlloc hands out zeroed pages.
    put(request + kBufferRequestFirstLink,
        reinterpret_cast<std::uintptr_t>(request + kBufferRequestFirstTarget));
    put(request + kBufferRequestSecondLink,
        reinterpret_cast<std::uintptr_t>(request + kBufferRequestSecondTarget));
    put(request + kBufferRequestStrideField, kWordBytes);
    FlushInstructionCache(GetCurrentProcess(), stub, kStubSize);
    return stub;
}

bool layer_is_as_expected() {
    const auto& entry = kFaceLayerEntrySite.required;
    const auto& start = kFaceRoutineSite.required;
    return game_bytes_are(kFaceLayerEntrySite.offset, entry.data(), entry.size()) &&
           game_bytes_are(kFaceRoutineSite.offset, start.data(), start.size());
}

struct SendCall {
    std::uintptr_t routine;
    std::uintptr_t request;
};

void call_send(void* data) {
    const auto* call = static_cast<const SendCall*>(data);
    reinterpret_cast<SendRoutine>(call->routine)(call->request, 0, 0, 0);
}

} // namespace

bool install_face_detour() {
    if (g_routine.in_place())
        return true;
    // Compared before anything is allocated or changed: the stub's four pops are right only for a
    // layer that ran those same four pushes.
    if (!layer_is_as_expected()) {
        log_message("face: game+%X isn't as expected (the layer's detour, 1.0.2.1)",
                    static_cast<unsigned>(kFaceLayerEntrySite.offset));
        return false;
    }
    if (g_stub == nullptr)
        g_stub = make_stub();
    if (g_stub == nullptr)
        return false;
    const bool in_place = g_routine.install_jump(game_address(kFaceRoutineSite.offset),
                                                 reinterpret_cast<std::uintptr_t>(g_stub),
                                                 kInstallAttempts) == HookResult::done;
    log_message("face: the way to send a buffer again %s",
                in_place ? "is in" : "couldn't be put in");
    return in_place;
}

bool face_detour_in_place() {
    return g_routine.in_place();
}

bool send_face_again(std::uintptr_t data, std::uint32_t size) {
    std::uint8_t* const request = g_stub + kRequestAt;
    // Whole 8-byte words, rounded down: 40 bytes give 5.
    put(request + kBufferRequestWordsField, size / kWordBytes);
    put(request + kBufferRequestDataField, data);
    // Entered at the layer, because calling the hooked routine directly would meet the stub and
    // return with nothing sent.
    SendCall call{game_address(kFaceLayerEntrySite.offset),
                  reinterpret_cast<std::uintptr_t>(request)};
    return run_guarded(call_send, &call, true);
}

HookRemoval remove_face_detour() {
    return g_routine.remove_without_wait();
}

} // namespace ampleform
