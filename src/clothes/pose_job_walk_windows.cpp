/*
 * Unwinds the current thread's stack one frame at a time until it has passed the pose stub's
 * frame, then judges the caller by its return address and registers. That one caller decides the
 * answer: the walk doesn't search beyond it.
 */
#include "clothes/pose_job_walk.h"

#include "game/layout.h"

#include <cstddef>
#include <windows.h>

namespace ampleform {
namespace {

constexpr int kMostFrames = 10;
constexpr std::uintptr_t kBufferAlignment = 16;

} // namespace

std::optional<PoseJobBuffer> pose_job_of(const PoseJobWalk& walk, std::uintptr_t pose_object) {
    const auto code_begin = reinterpret_cast<std::uintptr_t>(walk.stub) + offsetof(HookStub, code);
    const auto code_end = code_begin + sizeof walk.stub->code;
    CONTEXT context;
    RtlCaptureContext(&context);
    for (int frame = 0; frame < kMostFrames; ++frame) {
        DWORD64 image_base = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &image_base, nullptr);
        if (function == nullptr)
            return std::nullopt;
        // Taken before the unwind, which replaces Rip with the caller's.
        const bool in_stub = context.Rip >= code_begin && context.Rip < code_end;
        void* handler_data = nullptr;
        DWORD64 establisher = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, context.Rip, function, &context,
                         &handler_data, &establisher, nullptr);
        if (!in_stub)
            continue;
        // Rbx, Rsi and Rdi are preserved across calls in the Windows x64 convention, so after the
        // unwind they hold the caller's own values at the call.
        if (context.Rip != walk.call_return || context.Rbx != pose_object ||
            context.Rsi <= kLowestPointer || context.Rdi <= kLowestPointer ||
            context.Rsi % kBufferAlignment != 0)
            return std::nullopt;
        return PoseJobBuffer{context.Rsi, context.Rdi};
    }
    return std::nullopt;
}

} // namespace ampleform
