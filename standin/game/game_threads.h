// The game's threads: one that applies every ped's own values through the
// setter each game frame, then worker threads that pose every skeleton
// through the pose routine, several at once; as many more as a test wants
// that apply the values in a loop at once (a storm), and one that can be held
// inside the first bytes of the setter or the pose routine, as a thread
// preempted in its prologue.
#pragma once

#include "game_heap.h"
#include "game_image.h"
#include "pose_jobs.h"
#include "setter_routines.h"
#include "skeleton_poses.h"
#include "world.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>
#include <windows.h>

namespace standin {

class GameThreads {
  public:
    GameThreads(GameImage& image, GameHeap& heap, const World& world, const SetterRoutines& setter,
                SkeletonPoses& poses, const PoseJobs& jobs);
    ~GameThreads();
    GameThreads(const GameThreads&) = delete;
    GameThreads& operator=(const GameThreads&) = delete;

    // One game frame: the frame thread applies every ped's own values, then
    // the workers pose every skeleton; returns once they have.
    void run_frame();
    std::uint64_t frames() const;

    void start_setter_storm(int threads);
    void stop_setter_storm();
    // The setter calls the storm's threads made, whatever reached the setter.
    std::uint64_t storm_calls_made() const { return storm_calls_made_.load(); }

    // Parks a thread inside the setter or the pose routine at offset bytes
    // past its start (an instruction start within the prologue): the thread
    // runs into a jump to itself planted there, is suspended on it, and the
    // bytes are put back, so the site reads as the game's with a thread
    // inside. Nothing else may call the routine until the thread is there.
    void hold_thread_in_setter(std::size_t offset);
    void hold_thread_in_pose_routine(std::size_t offset);
    void hold_thread_in_pose_job(std::byte* job, std::size_t offset);
    // Lets the held thread finish its call.
    void release_held_thread();

    // Off while the setter's bytes are another build's: the threads then
    // leave it alone.
    void set_setter_runs(bool runs) { setter_runs_.store(runs); }
    // The same for the pose routine: skeletons go unposed.
    void set_poses_run(bool runs) { poses_run_.store(runs); }

  private:
    void frame_loop();
    void storm_loop();
    void pose_loop();
    // The number of calls made.
    std::size_t apply_own_values() const;
    void pose_skeletons();
    void hold_thread(std::uint64_t routine, std::size_t offset);
    static DWORD WINAPI held_thread_main(void* self);

    GameImage& image_;
    GameHeap& heap_;
    const World& world_;
    const SetterRoutines& setter_;
    SkeletonPoses& poses_;
    const PoseJobs& jobs_;
    BodyWrite held_write_;
    std::byte* held_pose_ = nullptr;
    std::byte* held_job_ = nullptr;
    std::uint64_t held_routine_ = 0;
    std::atomic<bool> setter_runs_{true};
    std::atomic<bool> poses_run_{true};

    std::mutex pose_mutex_;
    std::condition_variable pose_signal_;
    std::vector<std::byte*> pose_work_;
    std::size_t next_pose_ = 0;
    std::uint64_t pose_round_ = 0;
    int workers_done_ = 0;
    bool workers_stopping_ = false;
    std::vector<std::thread> pose_workers_;

    mutable std::mutex frame_mutex_;
    std::condition_variable frame_signal_;
    std::uint64_t frames_requested_ = 0;
    std::uint64_t frames_done_ = 0;
    bool stopping_ = false;
    std::thread frame_thread_;

    std::atomic<bool> storm_running_{false};
    std::atomic<std::uint64_t> storm_calls_made_{0};
    std::vector<std::thread> storm_;

    HANDLE held_ = nullptr;
};

} // namespace standin
