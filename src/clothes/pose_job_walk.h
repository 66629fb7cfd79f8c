// Whether the pose being worked on, on this thread, was computed for a pose
// job: the stack is walked up from here through the pose stub's frame to the
// pose job routine's call of the pose routine, whose registers name the
// job's buffer and index map. Allocates nothing, takes no lock.
#pragma once

#include "clothes/job_buffer.h"
#include "game/hook_stub.h"

#include <cstdint>
#include <optional>

namespace ampleform {

// What the walk looks for: the pose routine's stub, and where the pose job
// routine's call of the pose routine returns to.
struct PoseJobWalk {
    const HookStub* stub = nullptr;
    std::uintptr_t call_return = 0;
};

// None when the stub's frame is not met within a few frames, or is not
// followed by that call for this pose object.
std::optional<PoseJobBuffer> pose_job_of(const PoseJobWalk& walk, std::uintptr_t pose_object);

} // namespace ampleform
