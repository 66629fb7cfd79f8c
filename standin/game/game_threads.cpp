/*
 * Runs a frame thread and a few pose workers for the object's whole life, and storm threads and
 * one held thread on demand. run_frame raises a counter; the frame thread applies the values,
 * opens a pose round and waits for the workers before it counts the frame as done. Frames and
 * poses each have their own mutex, signal and counters. The held thread is steered by suspending
 * it and by patching the routine's bytes instead. Starting and stopping storms and holding and
 * releasing a thread use members without a lock, so those calls belong on one thread.
 */
#include "game_threads.h"

#include "body_block.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace standin {
namespace {

// Where the setter's prologue instructions start.
constexpr std::array<std::size_t, 9> kPrologueInstructions = {0, 2, 4, 6, 8, 9, 10, 11, 12};
constexpr std::uint32_t kHeldControl = 0x5C3A91D2;
// With a sleep of 1 ms between tries, this comes to at least about ten seconds.
constexpr int kHoldAttempts = 10000;
constexpr int kPoseWorkers = 3;

} // namespace

GameThreads::GameThreads(GameImage& image, GameHeap& heap, const World& world,
                         const SetterRoutines& setter, SkeletonPoses& poses, const PoseJobs& jobs)
    : image_(image), heap_(heap), world_(world), setter_(setter), poses_(poses), jobs_(jobs) {
    // The held thread sets a control of a block of its own.
    const ControlEntry entry{kHeldControl, kFloatControlTag, 0.0f};
    held_write_ = {build_body_block(heap, {&entry, 1}), kHeldControl, 0.0f, 0,
                   ApplySite::own_values};
    // Threads start in the constructor's body, when all members are built and held_write_ is
    // filled in.
    for (int i = 0; i < kPoseWorkers; ++i) {
        pose_workers_.emplace_back(&GameThreads::pose_loop, this);
    }
    frame_thread_ = std::thread(&GameThreads::frame_loop, this);
}

GameThreads::~GameThreads() {
    // A suspended thread cannot end by itself, so it is let go first. The frame thread is joined
    // before the workers are stopped, because a frame under way waits for all of them and would
    // otherwise never finish.
    if (held_ != nullptr) {
        release_held_thread();
    }
    stop_setter_storm();
    {
        std::lock_guard lock(frame_mutex_);
        stopping_ = true;
    }
    frame_signal_.notify_all();
    frame_thread_.join();
    {
        std::lock_guard lock(pose_mutex_);
        workers_stopping_ = true;
    }
    pose_signal_.notify_all();
    for (std::thread& worker : pose_workers_) {
        worker.join();
    }
}

void GameThreads::run_frame() {
    std::unique_lock lock(frame_mutex_);
    // The caller's own frame number: with 4 requested so far it takes 5 and waits until 5 are
    // done. Callers that overlap get a frame each.
    const std::uint64_t frame = ++frames_requested_;
    frame_signal_.notify_all();
    frame_signal_.wait(lock, [&] { return frames_done_ >= frame; });
}

std::uint64_t GameThreads::frames() const {
    std::lock_guard lock(frame_mutex_);
    return frames_done_;
}

void GameThreads::frame_loop() {
    mark_setter_thread(SetterThread::game);
    std::unique_lock lock(frame_mutex_);
    for (;;) {
        frame_signal_.wait(lock, [&] { return stopping_ || frames_done_ < frames_requested_; });
        if (stopping_) {
            return;
        }
        // The mutex is free while the frame runs, so frames() and further requests don't wait for
        // it.
        lock.unlock();
        apply_own_values();
        pose_skeletons();
        lock.lock();
        ++frames_done_;
        frame_signal_.notify_all();
    }
}

std::size_t GameThreads::apply_own_values() const {
    if (!setter_runs_.load()) {
        return 0;
    }
    const std::vector<BodyWrite> writes = world_.own_value_writes();
    for (const BodyWrite& write : writes) {
        setter_.apply(write);
    }
    return writes.size();
}

// Every skeleton once, each by whichever worker takes it first.
void GameThreads::pose_skeletons() {
    if (!poses_run_.load()) {
        return;
    }
    // List, index and count are reset under the mutex together with the new round number, so a
    // worker that sees the number finds the rest ready. An empty list still needs every worker to
    // report.
    std::unique_lock lock(pose_mutex_);
    pose_work_ = poses_.posed();
    next_pose_ = 0;
    workers_done_ = 0;
    ++pose_round_;
    pose_signal_.notify_all();
    pose_signal_.wait(lock, [&] { return workers_done_ == kPoseWorkers; });
}

void GameThreads::pose_loop() {
    mark_setter_thread(SetterThread::game);
    // Makes a worker join each round once: after round 7 it sleeps until the number is 8. Starting
    // at 0, it also joins a first round opened before it got here.
    std::uint64_t round_seen = 0;
    std::unique_lock lock(pose_mutex_);
    for (;;) {
        pose_signal_.wait(lock, [&] { return workers_stopping_ || pose_round_ != round_seen; });
        if (workers_stopping_) {
            return;
        }
        round_seen = pose_round_;
        while (next_pose_ < pose_work_.size()) {
            // Taken and advanced under the mutex, so no skeleton is posed twice; the mutex is then
            // dropped so that workers pose at the same time.
            std::byte* pose_object = pose_work_[next_pose_++];
            lock.unlock();
            // A skeleton for which the jobs return false is posed directly.
            if (!jobs_.run(pose_object)) {
                poses_.pose(pose_object);
            }
            lock.lock();
        }
        // Counted per worker, not per skeleton, and only after its last pose has returned; when
        // all have reported, no pose of this round is still running.
        ++workers_done_;
        pose_signal_.notify_all();
    }
}

void GameThreads::start_setter_storm(int threads) {
    // Tests and sets in one step, so a second start throws before it adds threads.
    if (storm_running_.exchange(true)) {
        throw std::logic_error("a storm is running already");
    }
    for (int i = 0; i < threads; ++i) {
        storm_.emplace_back(&GameThreads::storm_loop, this);
    }
}

void GameThreads::stop_setter_storm() {
    // Each thread finishes its current pass before it ends. Without a storm the list is empty and
    // this does nothing; the call count carries over to the next storm.
    storm_running_.store(false);
    for (std::thread& thread : storm_) {
        thread.join();
    }
    storm_.clear();
}

void GameThreads::storm_loop() {
    mark_setter_thread(SetterThread::storm);
    while (storm_running_.load()) {
        storm_calls_made_.fetch_add(apply_own_values());
        std::this_thread::yield();
    }
}

void GameThreads::hold_thread_in_setter(std::size_t offset) {
    hold_thread(kBodySetterOffset, offset);
}

void GameThreads::hold_thread_in_pose_routine(std::size_t offset) {
    // Built at the first hold and kept for later ones.
    if (held_pose_ == nullptr) {
        // A skeleton of its own, which the frames don't pose.
        const std::vector<PieceSetup> pieces = {{"", {BoneSetup("SKEL_ROOT")}}};
        held_pose_ = build_pose_object(heap_);
        set_pieces(heap_, held_pose_, pieces);
        poses_.attach(held_pose_, pieces, nullptr);
        poses_.retire(held_pose_);
    }
    hold_thread(kPoseRoutineOffset, offset);
}

void GameThreads::hold_thread_in_pose_job(std::byte* job, std::size_t offset) {
    // Only the pointer is kept, so the job must live until the held thread is released.
    held_job_ = job;
    hold_thread(kPoseJobOffset, offset);
}

// The routines begin with pushes and a frame: eight pushes, or the pose job's
// five, whose first four instructions start where the others' do.
void GameThreads::hold_thread(std::uint64_t routine, std::size_t offset) {
    if (held_ != nullptr) {
        throw std::logic_error("a thread is held already");
    }
    // Offset 4 passes and 3 throws: a jump planted in the middle of an instruction would not be
    // run as a jump.
    if (std::ranges::find(kPrologueInstructions, offset) == kPrologueInstructions.end()) {
        throw std::invalid_argument("no instruction of the prologue starts there");
    }
    // Set before the thread starts, because held_thread_main picks its call by it.
    held_routine_ = routine;
    const std::uint64_t site = routine + offset;
    const std::uintptr_t spin_address = image_.address(site);
    // The jump is two bytes long, so at offset 9 it covers the instructions at 9 and 10. Both
    // bytes are saved and put back together.
    std::array<std::uint8_t, 2> live{};
    std::memcpy(live.data(), image_.at(site), live.size());
    const std::uint8_t spin[] = {0xEB, 0xFE}; // jmp $
    image_.write(site, spin);
    held_ = CreateThread(nullptr, 0, &GameThreads::held_thread_main, this, 0, nullptr);
    if (held_ == nullptr) {
        image_.write(site, live);
        throw std::runtime_error("cannot start the held thread");
    }
    for (int attempt = 0;; ++attempt) {
        // The instruction pointer is only meaningful while the thread is stopped, so each try
        // suspends it, looks, and lets it run on if it is elsewhere.
        SuspendThread(held_);
        CONTEXT context{};
        context.ContextFlags = CONTEXT_CONTROL;
        if (GetThreadContext(held_, &context) && context.Rip == spin_address) {
            // Leaves the thread suspended once, which the single ResumeThread in
            // release_held_thread undoes.
            break;
        }
        ResumeThread(held_);
        if (attempt == kHoldAttempts) {
            image_.write(site, live); // lets it run through when it gets there
            // held_ stays set, so release_held_thread must still be called before another hold.
            throw std::runtime_error("the held thread never reached its routine");
        }
        Sleep(1);
    }
    // Put back only now that the thread stands on the jump; when resumed, it goes on with the
    // routine's own instruction.
    image_.write(site, live);
}

void GameThreads::release_held_thread() {
    if (held_ == nullptr) {
        return;
    }
    ResumeThread(held_);
    WaitForSingleObject(held_, INFINITE);
    CloseHandle(held_);
    held_ = nullptr;
}

DWORD WINAPI GameThreads::held_thread_main(void* self) {
    mark_setter_thread(SetterThread::game);
    const auto* threads = static_cast<const GameThreads*>(self);
    if (threads->held_routine_ == kPoseRoutineOffset) {
        threads->poses_.pose(threads->held_pose_);
    } else if (threads->held_routine_ == kPoseJobOffset) {
        threads->jobs_.run_pose_job(threads->held_job_);
    } else {
        threads->setter_.apply(threads->held_write_);
    }
    return 0;
}

} // namespace standin
