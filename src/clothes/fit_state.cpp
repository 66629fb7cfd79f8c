/*
 * Hands out states from one fixed array, looking for the skeleton's own before taking another, so
 * that its motion outlasts a rebuild.
 */
#include "clothes/fit_state.h"

#include <algorithm>

namespace ampleform {
namespace {

std::array<FitState, kMostFitStates> g_states;

} // namespace

FitState* assign_fit_state(std::span<FitState> states, std::uintptr_t pose_object,
                           std::span<const std::uintptr_t> in_use) {
    for (FitState& state : states)
        if (state.pose_object == pose_object)
            return &state;
    for (FitState& state : states) {
        if (std::ranges::find(in_use, state.pose_object) != in_use.end())
            continue;
        state = FitState{};
        state.pose_object = pose_object;
        // The zeroed state would hold 0 degrees, which is above the -90 of an arm nothing pushes.
        state.least_angle = {kArmNotPushed, kArmNotPushed};
        return &state;
    }
    return nullptr;
}

std::span<FitState> fit_states() {
    return g_states;
}

} // namespace ampleform
