// How long the rounds of a stress run took: the figures printed at its end.
#pragma once

#include "stress_run.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <vector>

namespace ampleform::stress {

// Each end must follow its own begin, as there is only one starting time. A round broken off
// before end leaves no entry and doesn't count in the figures.
class RoundTimes {
  public:
    void begin() { began_ = std::chrono::steady_clock::now(); }
    void end() {
        milliseconds_.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began_)
                .count());
    }

    void print(StressRun& run) const {
        if (milliseconds_.empty())
            return;
        std::vector<double> sorted = milliseconds_;
        std::sort(sorted.begin(), sorted.end());
        // With an even number of rounds the median is the upper of the middle two: for 10, 20, 30
        // and 40 ms, index 4 / 2 = 2 gives 30.
        run.figure("%d rounds: median %.1f ms, shortest %.1f ms, longest %.1f ms, total %.1f s",
                   static_cast<int>(sorted.size()), sorted[sorted.size() / 2], sorted.front(),
                   sorted.back(), std::accumulate(sorted.begin(), sorted.end(), 0.0) / 1000.0);
    }

  private:
    std::chrono::steady_clock::time_point began_;
    std::vector<double> milliseconds_;
};

} // namespace ampleform::stress
