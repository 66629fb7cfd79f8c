// What tests reach into the game's routines with: a switch per routine that
// makes it fault, and a probe that each routine's C++ part runs while the
// routine's frame is on the stack (to walk the stack from inside, say).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <utility>

namespace standin {

enum class Routine { entity_lookup, handle_to_ped, body_setter, pose_refresh };

class RoutineSwitches {
  public:
    void set_faults(Routine routine, bool faults) {
        faults_[static_cast<std::size_t>(routine)].store(faults);
    }
    bool faults(Routine routine) const { return faults_[static_cast<std::size_t>(routine)].load(); }
    // Set while no routine runs.
    void set_probe(std::function<void()> probe) { probe_ = std::move(probe); }
    void run_probe() const {
        if (probe_) {
            probe_();
        }
    }

  private:
    std::array<std::atomic<bool>, 4> faults_{};
    std::function<void()> probe_;
};

} // namespace standin
