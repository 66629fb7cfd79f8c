// The stand-in game: build 1.0.2.1's image with the routines the plug-in
// binds to and calls, the world of peds, bodies and skeletons in game memory,
// the natives served through the Taproot bridge, the game's threads that
// apply bodies through the setter and pose the skeletons, the faces and the
// layer that sends them again, and switches for faults on purpose. One Game at a time is connected
// to the bridge; destroying it stops its threads, takes its unwind data away, disconnects the
// bridge and releases its memory.
#pragma once

#include "face_details.h"
#include "game_heap.h"
#include "game_image.h"
#include "game_threads.h"
#include "natives.h"
#include "ped_routines.h"
#include "pose_jobs.h"
#include "routine_switches.h"
#include "setter_routines.h"
#include "site_faults.h"
#include "skeleton_poses.h"
#include "world.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace standin {

class Game {
  public:
    explicit Game(const ImageHeader& header = {});
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    GameImage& image() { return image_; }
    const GameImage& image() const { return image_; }
    std::uintptr_t address(std::uint64_t offset) const { return image_.address(offset); }

    // --- the world ---
    PedId add_ped(const PedSetup& setup = {}) { return world_.add_ped(setup); }
    void remove_ped(PedId ped) { world_.remove_ped(ped); }
    PedView ped(PedId ped) const { return world_.ped(ped); }
    void set_ped_model(PedId ped, std::uint32_t model_hash) { world_.set_model(ped, model_hash); }
    // kNoPed: nobody is played.
    void set_played(PedId ped) { world_.set_played(ped); }
    // The ped's skeleton gets the outfit's pieces after its body's, posed by
    // the game's threads every frame, its bones growing with its belly fat.
    void dress(PedId ped, const Outfit& outfit) { world_.dress(ped, outfit); }
    ClothesRegistry& clothes() { return world_.clothes(); }
    SkeletonView skeleton(PedId ped) const { return poses_.view(world_.ped(ped).pose_object); }
    const SkeletonPoses& poses() const { return poses_; }
    // From the next frame on the ped's skeleton is posed through a pose job
    // of the owner and copied into further buffers by copy jobs.
    PoseJobView add_pose_jobs(PedId ped, std::uint64_t owner, int copies) {
        return jobs_.add_jobs(world_.ped(ped).pose_object, owner, copies);
    }
    const PoseJobs& pose_jobs() const { return jobs_; }
    // From the next pose on, the ped's skeleton moves so.
    void move(PedId ped, Motion motion) {
        poses_.move(world_.ped(ped).pose_object, std::move(motion));
    }
    // character 0 Jason, 1 Lucia; kNoPed: the character has no ped.
    void set_character_ped(int character, PedId ped) { world_.set_character_ped(character, ped); }
    std::optional<float> ped_body_value(PedId ped, std::uint32_t id) const {
        return world_.body_value(ped, id);
    }
    void write_body_value(PedId ped, std::uint32_t id, float value) {
        world_.write_body_value(ped, id, value);
    }
    void renew_body_block(PedId ped) { world_.renew_body_block(ped); }
    void set_own_body_value(PedId ped, std::uint32_t id, float value,
                            std::optional<ApplySite> site = {}) {
        world_.set_own_body_value(ped, id, value, site);
    }
    std::map<std::uint32_t, float> own_body_values(PedId ped) const {
        return world_.own_body_values(ped);
    }

    // --- a pause ---
    // The game's pause menu builds a ped of each character at the levels
    // given (Jason's first), of the kind and model of the character's ped,
    // its body built once and left; the game's frames pose them with the
    // rest. Closing the menu takes them out of the world.
    std::array<PedId, 2> open_pause_menu(int jason_level, int lucia_level);
    void close_pause_menu();

    // --- the game's threads ---
    void run_frame() { threads_.run_frame(); }
    void start_setter_storm(int threads = 8) { threads_.start_setter_storm(threads); }
    void stop_setter_storm() { threads_.stop_setter_storm(); }
    // The storm's calls that reached the setter's code, and the calls it made.
    std::uint64_t storm_calls() const { return setter_.storm_calls(); }
    std::uint64_t storm_calls_made() const { return threads_.storm_calls_made(); }
    // Every call that reached the setter's code, storms' aside.
    std::vector<SetterCall> setter_calls() const { return setter_.calls(); }
    void clear_setter_calls() { setter_.clear_calls(); }

    // --- natives ---
    std::vector<NativeCall> native_calls() const { return natives_.calls(); }
    void clear_native_calls() { natives_.clear_calls(); }
    void set_game_time(std::uint32_t seconds) { natives_.set_game_time(seconds); }

    // --- faces ---
    FaceDetails& faces() { return faces_; }
    const FaceDetails& faces() const { return faces_; }

    // --- faults on purpose ---
    // While a byte of the setter is changed the game's threads leave it alone.
    void change_site_byte(std::uint64_t offset);
    // Another mod's hook over the setter's prologue; its stub runs it and goes
    // on after it, so the game keeps working.
    void hook_setter_elsewhere() {
        sites_.hook_elsewhere(kBodySetterOffset, sizeof kBodySetterPrologue);
    }
    void restore_sites();
    void hold_thread_in_setter(std::size_t offset = 4) { threads_.hold_thread_in_setter(offset); }
    void hold_thread_in_pose_routine(std::size_t offset = 4) {
        threads_.hold_thread_in_pose_routine(offset);
    }
    // A thread running the pose job held in its first bytes.
    void hold_thread_in_pose_job(std::byte* job, std::size_t offset = 4) {
        threads_.hold_thread_in_pose_job(job, offset);
    }
    // Another mod's hook over the pose routine's prologue.
    void hook_pose_routine_elsewhere() {
        sites_.hook_elsewhere(kPoseRoutineOffset, sizeof kPoseRoutineStart);
    }
    void release_held_thread() { threads_.release_held_thread(); }
    // A faulting routine reads or writes an unmapped page; the setter faults
    // only for calls from outside the game's threads, the pose refresh for
    // every caller.
    void set_routine_faults(Routine routine, bool faults) { switches_.set_faults(routine, faults); }
    void break_chain(PedId ped, ChainLink link, Trap trap) { world_.break_chain(ped, link, trap); }
    void cut_control_table(PedId ped, std::size_t readable_entries) {
        world_.cut_control_table(ped, readable_entries);
    }
    void empty_component_slots(PedId ped) { world_.empty_component_slots(ped); }
    void empty_block_slot(PedId ped) { world_.empty_block_slot(ped); }
    void drop_registry_entry(PedId ped) { world_.drop_registry_entry(ped); }
    void mend_chain(PedId ped) { world_.mend_chain(ped); }
    void set_ped_pool_state(PoolState state) { world_.pool().set_state(state); }
    // Runs inside each routine's C++ part; set while no routine runs.
    void set_routine_probe(std::function<void()> probe) { switches_.set_probe(std::move(probe)); }

  private:
    GameImage image_;
    GameHeap heap_;
    RoutineSwitches switches_;
    SkeletonPoses poses_; // before the world, whose peds it poses
    PoseJobs jobs_;
    World world_;
    PedRoutines ped_routines_;
    SetterRoutines setter_;
    Natives natives_;
    SiteFaults sites_;
    FaceDetails faces_;
    std::array<PedId, 2> pause_menu_peds_ = {kNoPed, kNoPed};
    GameThreads threads_; // last: its threads stop before anything they use goes
};

} // namespace standin
