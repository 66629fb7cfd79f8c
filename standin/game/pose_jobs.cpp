/*
 * Gives a pose object a job with a buffer, a map from bones to places in that buffer, and jobs
 * that copy the buffer elsewhere. Two routines in the game image carry them out: the pose job
 * calls the pose routine, and the copy job calls back into C++. add_jobs must come before run,
 * which looks the jobs up by pose object and runs the pose job, then the copies. The mutex guards
 * the table of jobs, not the buffers.
 */
#include "pose_jobs.h"

#include "placed_routine.h"

#include <cstring>
#include <stdexcept>

namespace standin {
namespace {

constexpr Reg kPoseJobPushes[] = {Reg::r15, Reg::r14, Reg::rsi, Reg::rdi, Reg::rbx};
constexpr std::uint32_t kPoseJobFrame = 0x30;
// Each bone's rotation and translation, four floats each.
constexpr std::size_t kFloatsPerBone = 8;
constexpr std::size_t kJobSize = 0x70;
// The game's own knowledge of where a copy goes, whatever the job's field says.
constexpr std::size_t kCopyKnownDestinationField = 0x68;

void place_pose_job(GameImage& image) {
    CodeBuilder code(image.address(kPoseJobOffset));
    prologue(code, kPoseJobPushes, kPoseJobFrame);
    code.bytes({0x48, 0x8B, 0x41, 0x40}); // mov rax, [rcx+40h]: the owner
    code.bytes({0x48, 0x8B, 0x59, 0x30}); // mov rbx, [rcx+30h]: the pose object
    code.bytes({0x48, 0x8B, 0x79, 0x38}); // mov rdi, [rcx+38h]: the index map
    code.bytes({0x48, 0x8B, 0x71, 0x48}); // mov rsi, [rcx+48h]: the job buffer
    // This comes after the loads because they read the job through rcx; the pose routine then gets
    // the pose object as its argument.
    code.bytes({0x48, 0x89, 0xD9});       // mov rcx, rbx
    constexpr std::size_t kCallSize = 5;
    // Pads so that the five-byte call ends exactly at kPoseJobReturnOffset. If the code is already
    // too long for that, the check after the call throws.
    while (code.size() < kPoseJobReturnOffset - kPoseJobOffset - kCallSize) {
        code.nop();
    }
    code.call(image.address(kPoseRoutineOffset));
    if (code.here() != image.address(kPoseJobReturnOffset)) {
        throw std::logic_error("the pose job's call returns elsewhere");
    }
    epilogue(code, kPoseJobPushes, kPoseJobFrame);
    code.end_function();
    check_start(code, kPoseJobStart);
    image.place(code);
}

std::size_t offset_in_buffer(const std::byte* index_map, int bone, std::size_t part) {
    const auto floats =
        get<std::uint16_t>(index_map + kIndexEntrySize * static_cast<std::size_t>(bone) + part);
    // kNotInBuffer is tested as bits, so a real float index must stay clear of them or its bone
    // counts as missing.
    if ((floats & kNotInBuffer) != 0) {
        throw std::invalid_argument("the bone isn't in the job buffer");
    }
    return std::size_t{floats} * sizeof(float);
}

} // namespace

std::size_t PoseJobView::translation_at(int bone) const {
    return offset_in_buffer(index_map, bone, kIndexTranslationPart);
}

std::size_t PoseJobView::rotation_at(int bone) const {
    return offset_in_buffer(index_map, bone, kIndexRotationPart);
}

PoseJobs::PoseJobs(GameImage& image, GameHeap& heap, SkeletonPoses& poses)
    : image_(image), heap_(heap), poses_(poses) {
    place_pose_job(image);
    place_plain(image, kCopyJobOffset, kCopyJobStart, 0x38, Reg::rdx,
                reinterpret_cast<const void*>(&copy_job_part), this);
}

PoseJobView PoseJobs::add_jobs(std::byte* pose_object, std::uint64_t owner, int copies) {
    const SkeletonView skeleton = poses_.view(pose_object);
    PoseJobView view;
    view.index_map = heap_.allocate(kIndexEntrySize * skeleton.bones);
    for (std::uint32_t bone = 0; bone < skeleton.bones; ++bone) {
        const int slot = skeleton.slots[bone];
        // Slot 3 gets rotation 24 and translation 28, counted in floats; the view's methods turn
        // these into byte offsets 96 and 112.
        const auto rotation = static_cast<std::uint16_t>(
            slot < 0 ? kNotInBuffer : kFloatsPerBone * static_cast<std::size_t>(slot));
        const auto translation = static_cast<std::uint16_t>(slot < 0 ? kNotInBuffer : rotation + 4);
        std::byte* entry = view.index_map + kIndexEntrySize * bone;
        put(entry + kIndexTranslationPart, translation);
        put(entry + kIndexRotationPart, rotation);
    }
    // This makes 32 bytes for each transform, so a slot must be below transform_count to lie
    // within the buffer.
    view.buffer_size =
        static_cast<std::uint32_t>(kFloatsPerBone * sizeof(float) * skeleton.transform_count);
    view.buffer = heap_.allocate(view.buffer_size);
    view.job = heap_.allocate(kJobSize);
    put(view.job + kJobPoseObjectField, pose_object);
    put(view.job + kJobIndexMapField, view.index_map);
    put(view.job + kJobOwnerField, owner);
    put(view.job + kJobBufferField, view.buffer);
    for (int c = 0; c < copies; ++c) {
        std::byte* copy_job = heap_.allocate(kJobSize);
        std::byte* copy = heap_.allocate(view.buffer_size);
        put(copy_job + kCopyDestinationField, copy);
        // The copy goes by this second field, so changing kCopyDestinationField alone doesn't move
        // where the bytes land.
        put(copy_job + kCopyKnownDestinationField, copy);
        put(copy_job + kCopySourceField, view.buffer);
        put(copy_job + kCopyReadyField, std::uint8_t{1});
        put(copy_job + kCopySizeField, view.buffer_size);
        put(copy_job + kCopyOwnerField, owner);
        view.copy_jobs.push_back(copy_job);
        view.copies.push_back(copy);
    }
    // Called before the view enters the table, so run can't find these jobs until it has returned.
    poses_.write_into_job(pose_object, view.buffer, view.index_map);
    std::lock_guard lock(mutex_);
    jobs_[pose_object] = view;
    return view;
}

bool PoseJobs::run(std::byte* pose_object) const {
    PoseJobView view;
    {
        // Copying the view out lets the jobs run without the lock, so add_jobs can change the
        // table meanwhile.
        std::lock_guard lock(mutex_);
        const auto found = jobs_.find(pose_object);
        if (found == jobs_.end()) {
            return false;
        }
        view = found->second;
    }
    run_pose_job(view.job);
    // The copies come second because they take the buffer as the pose job leaves it.
    for (std::byte* copy_job : view.copy_jobs) {
        run_copy_job(copy_job);
    }
    return true;
}

void PoseJobs::run_pose_job(std::byte* job) const {
    reinterpret_cast<void (*)(std::byte*)>(image_.address(kPoseJobOffset))(job);
}

void PoseJobs::run_copy_job(std::byte* job) const {
    reinterpret_cast<void (*)(std::byte*)>(image_.address(kCopyJobOffset))(job);
}

void PoseJobs::copy_job_part(std::byte* job, const PoseJobs*) {
    // The flag is read but not cleared, so a job that is ready copies again on each run.
    if (get<std::uint8_t>(job + kCopyReadyField) == 0) {
        return;
    }
    std::memcpy(get<std::byte*>(job + kCopyKnownDestinationField),
                get<const std::byte*>(job + kCopySourceField),
                get<std::uint32_t>(job + kCopySizeField));
}

} // namespace standin
