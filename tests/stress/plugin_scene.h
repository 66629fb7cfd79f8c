// The game as the plug-in's stress runs play it: Ampleform.asi in the stand-in
// host with a data folder of its own, the stand-in game with Lucia played at
// High 5 in a t-shirt, and game threads calling every routine the plug-in
// hooks: the body setter from the game's own call site, the fat level
// report's thunk (with a stat that is no level), the pause menu's page
// weight and row routines (a page built and drawn), the executable's
// CreateFileW import (on a file of a save slot that is no save), the face
// layer's routine (the game sending Lucia's face again) and, in the game's
// frames run one after another, the pose routine on the game's pose threads.
// Each routine counts the calls that arrived, set against the calls the
// threads made.
#pragma once

#include "call_storm.h"
#include "game.h"
#include "host.h"
#include "level_report.h"
#include "pause_menu.h"
#include "round_times.h"
#include "stress_run.h"
#include "support/temp_folder.h"
#include "text_system.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ampleform::stress {

// Threads calling each hooked routine, and running the game's frames.
struct CallingThreads {
    int setter;
    int level_report;
    int pause_menu;
    int file_open;
    int face_sends;
    int game_frames;
};

// What every thread calling a routine had made and what had arrived.
struct RoutineCalls {
    const char* routine;
    std::uint64_t made;
    std::uint64_t arrived;
};
inline constexpr std::size_t kCalledRoutines = 5;
using CallCounts = std::array<RoutineCalls, kCalledRoutines>;

// A patched site of the game whose own bytes the teardown writes back.
struct WrittenBackSite {
    const char* name;
    std::uint64_t offset;
    std::vector<std::uint8_t> bytes;
};

class PluginScene {
  public:
    explicit PluginScene(CallingThreads threads);
    ~PluginScene();
    PluginScene(const PluginScene&) = delete;
    PluginScene& operator=(const PluginScene&) = delete;

    standin::Host& host() { return host_; }
    // Loads and starts the plug-in; false, with a finding, when it did not.
    bool load(StressRun& run, long round);
    bool start(StressRun& run, long round);
    // Each frame: the plug-in's tick, then the game applying its bodies.
    void frames(int count);

    // Where the log stands now; findings for the lines logged since the mark
    // that tell of a fault, and for a hook the plug-in did not put in (the
    // pose routine's only in round 0: its stub stays patched in for later
    // copies).
    std::size_t log_mark() const { return host_.log_texts().size(); }
    void check_started_lines(StressRun& run, std::size_t mark, long round) const;
    // Findings for a site or import entry that holds another value than the
    // game's own, and for a copy of the plug-in that stayed mapped without
    // saying it stays, or went although it said so.
    void check_game_as_before(StressRun& run, long round);
    // The calls so far, routine by routine.
    CallCounts calls() const;

    // Lucia one stage up ("Gain One Stage") or down, as pressed on the Tools
    // page: state.ini has changes to write.
    void change_stage(bool up);
    // A finding unless state.ini holds her extra stages, whole, with no
    // ".new" file left beside it.
    void check_state_file(StressRun& run, long round, int extra) const;

    // The game pauses: its pause menu builds its own Jason and Lucia, and for
    // this long no frame of the plug-in runs while the game's threads go on
    // posing. The menu stays open until the round ends.
    void pause(std::chrono::milliseconds length);
    // A finding unless the pause menu's Lucia got a body other than the
    // game's while the tick stood still; the menu closes.
    void end_pause(StressRun& run, long round);

    // The end of a run: its figures, the calling threads stopped, findings
    // for calls made that did not arrive; the program's exit code.
    int finish(StressRun& run, const RoundTimes& times);

  private:
    void stop_calling();

    testing::TempFolder data_;
    standin::Game game_;
    standin::LevelReport report_;
    standin::TextSystem texts_;
    standin::PauseMenu menu_;
    standin::Host host_;
    std::vector<WrittenBackSite> sites_;
    // The pose routine's bytes once its stub is patched in: the stub stays
    // for later copies, so they never change again.
    std::vector<std::uint8_t> pose_patch_;
    std::vector<std::uintptr_t> imports_;
    std::wstring save_file_;
    std::unique_ptr<CallStorm> level_callers_;
    std::unique_ptr<CallStorm> menu_callers_;
    std::unique_ptr<CallStorm> file_callers_;
    std::unique_ptr<CallStorm> face_callers_;
    std::unique_ptr<CallStorm> game_frames_;
    standin::PedId menu_lucia_ = standin::kNoPed;
    long pins_ = 0;
    std::size_t pins_counted_to_ = 0;
};

} // namespace ampleform::stress
