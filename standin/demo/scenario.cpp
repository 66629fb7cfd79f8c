/*
 * Runs named actions on the host and the game and prints after each one what differs between two
 * snapshots. The constructor takes the first snapshot, and report_step makes each later one the
 * baseline for the next, so a change made between two steps is printed under the later step.
 */
#include "scenario.h"

#include <cstdio>
#include <utility>

namespace standin::demo {

// now_ is declared last in the class, so the members its snapshot reads are set before it.
Scenario::Scenario(Host& host, Game& game, PedId played, std::filesystem::path data_folder,
                   std::ostream& out)
    : host_(host), game_(game), played_(played), data_folder_(std::move(data_folder)), out_(out),
      now_(take_snapshot(host_, data_folder_, game_, played_)) {}

void Scenario::step(std::string_view name, const std::function<void()>& action) {
    char clock[32];
    std::snprintf(clock, sizeof clock, "%.2f s", game_time_);
    out_ << "Step " << ++steps_ << " at " << clock << ": " << name << '\n';
    try {
        action();
    } catch (...) {
        report_step();
        throw;
    }
    report_step();
}

void Scenario::run_frames(int count) {
    for (int i = 0; i < count; ++i) {
        host_.run_frames(1, kFrameSeconds);
        game_.run_frame();
        game_time_ += kFrameSeconds;
    }
}

void Scenario::run_game_frames(int count) {
    for (int i = 0; i < count; ++i) {
        // game_time_ stays put here; only run_frames advances it.
        game_.run_frame();
    }
}

BodyValues Scenario::body_of_game() const {
    return demo::body_of_game(game_, played_);
}

void Scenario::report_step() {
    Snapshot after = take_snapshot(host_, data_folder_, game_, played_);
    const auto changes = changes_between(now_, after);
    for (const std::string& change : changes) {
        out_ << "    " << change << '\n';
    }
    if (changes.empty()) {
        out_ << "    (nothing changed)\n";
    }
    out_ << '\n';
    now_ = std::move(after);
}

} // namespace standin::demo
