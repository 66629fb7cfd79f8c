// A scripted stretch of game in the stand-in: named steps, each printed with
// the game time it starts at and followed by what it changed in the plug-in's
// log and notices, its pages, its data folder and the game.
#pragma once

#include "game.h"
#include "host.h"
#include "snapshot.h"

#include <filesystem>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace standin::demo {

// The plug-in did not do what the step needed of it.
class DemoFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline void require(bool done, const std::string& failure) {
    if (!done) {
        throw DemoFailure(failure);
    }
}

class Scenario {
  public:
    // Frames a quarter of a second long: exact in binary, so the plug-in's
    // clock lands on whole times.
    static constexpr double kFrameSeconds = 0.25;

    Scenario(Host& host, Game& game, PedId played, std::filesystem::path data_folder,
             std::ostream& out);

    // Runs the action, then prints what it changed; when the action throws,
    // the changes up to then are printed before the exception goes on.
    void step(std::string_view name, const std::function<void()>& action);
    // Each frame the plug-in's tick, then the game applying its bodies, as
    // the game runs its scripts before it draws.
    void run_frames(int count);
    // The game applying its bodies with no tick in between.
    void run_game_frames(int count);
    // The world reloaded with a new ped played: the steps from now on show
    // its body.
    void follow(PedId played) { played_ = played; }

    // What the plug-in had shown and written when the last step ended.
    const Snapshot& now() const { return now_; }
    // The values the game itself gives the played ped's shown controls.
    BodyValues body_of_game() const;

  private:
    void report_step();

    Host& host_;
    Game& game_;
    PedId played_;
    std::filesystem::path data_folder_;
    std::ostream& out_;
    int steps_ = 0;
    double game_time_ = 0;
    Snapshot now_;
};

} // namespace standin::demo
