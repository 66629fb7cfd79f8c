#include "game.h"

#include "body_block.h"
#include "taproot_game.h"

namespace standin {
namespace {

bool in_setter_prologue(std::uint64_t offset) {
    return offset >= kBodySetterOffset && offset < kBodySetterGoesOnOffset;
}

bool in_pose_routine_prologue(std::uint64_t offset) {
    return offset >= kPoseRoutineOffset && offset < kPoseRoutineOffset + sizeof kPoseRoutineStart;
}

} // namespace

Game::Game(const ImageHeader& header)
    : image_(header), world_(image_, heap_), ped_routines_(image_, heap_, world_, switches_),
      setter_(image_, heap_, switches_), natives_(world_), sites_(image_),
      skeletons_(image_, heap_, switches_), registry_(image_, heap_),
      threads_(image_, heap_, world_, setter_, skeletons_) {
    const TaprootGame game{image_.base(), &Natives::dispatch, &natives_};
    taproot_standin_connect(&game);
}

Game::~Game() {
    taproot_standin_connect(nullptr);
}

void Game::change_site_byte(std::uint64_t offset) {
    if (in_setter_prologue(offset)) {
        threads_.set_setter_runs(false);
    }
    if (in_pose_routine_prologue(offset)) {
        threads_.set_poses_run(false);
    }
    sites_.change_byte(offset);
}

SkeletonView Game::give_skeleton(PedId ped, const SkeletonSetup& setup) {
    const PedView view = world_.ped(ped);
    const float* belly = view.chain.block != nullptr
                             ? float_value_slot(view.chain.block, kBellyFatControl)
                             : nullptr;
    SkeletonView skeleton = skeletons_.build(setup, belly);
    if (view.skeleton != nullptr) {
        skeletons_.retire(view.skeleton);
    }
    world_.set_skeleton(ped, skeleton.pose_object);
    return skeleton;
}

void Game::restore_sites() {
    sites_.restore();
    threads_.set_setter_runs(true);
    threads_.set_poses_run(true);
}

} // namespace standin
