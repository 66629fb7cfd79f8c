// The clothes fit's reads of the game, every one guarded: a ped's skeleton
// through its virtual routine, the skeleton's pieces and bone records, the
// game's bone lookup, what the ped wears, and the pose hook.
#pragma once

#include "clothes/clothes_fit.h"
#include "clothes/garment_store.h"

namespace ampleform {

class GameClothes final : public ClothesGame {
  public:
    explicit GameClothes(GarmentStore& store) : store_(store) {}

    bool pose_hook_ready() override;
    const char* install_pose_hook() override;
    std::optional<FitCandidate> read_candidate(std::uintptr_t ped) override;
    std::unique_ptr<FitSkeleton> skeleton(const FitCandidate& candidate) override;
    WornGarments worn_garments(const FitCandidate& candidate, FitSkeleton& skeleton) override;
    void refresh_copy_slots(std::span<const std::uintptr_t> kept) override;

  private:
    GarmentStore& store_;
};

} // namespace ampleform
