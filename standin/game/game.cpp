#include "game.h"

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
    : image_(header), poses_(image_, heap_, switches_), jobs_(image_, heap_, poses_),
      world_(image_, heap_, poses_), ped_routines_(image_, heap_, world_, switches_),
      setter_(image_, heap_, switches_), natives_(world_), sites_(image_), faces_(image_, heap_),
      threads_(image_, heap_, world_, setter_, poses_, jobs_) {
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

void Game::restore_sites() {
    // The bytes go back before the threads may run the routines again; the other order could send
    // a thread through a changed prologue.
    sites_.restore();
    threads_.set_setter_runs(true);
    threads_.set_poses_run(true);
}

} // namespace standin

namespace standin {

std::array<PedId, 2> Game::open_pause_menu(int jason_level, int lucia_level) {
    close_pause_menu();
    pause_menu_peds_ = {
        add_ped({kJasonModelHash, BodyOf::jason, jason_level, PedKind::human, false}),
        add_ped({kLuciaModelHash, BodyOf::lucia, lucia_level, PedKind::human, false}),
    };
    return pause_menu_peds_;
}

void Game::close_pause_menu() {
    // Each slot is reset to kNoPed, so closing twice, or before any opening, removes nothing.
    for (PedId& ped : pause_menu_peds_) {
        if (ped != kNoPed) {
            remove_ped(ped);
        }
        ped = kNoPed;
    }
}

} // namespace standin
