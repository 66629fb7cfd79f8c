// Load, start, frames, a stage up or down, in every fifth round a pause (the
// pause menu's peds shaped by the pose hook while no tick runs), shut-down and
// unload, round after round, while 16 game threads call every routine the
// plug-in hooks. After
// each round the game's code and imports are its own again (the pose
// routine's patch as the first copy left it), state.ini holds the round's
// stage whole and the calling threads have gone on; at the end every call
// made has arrived. --count: the number of rounds.
#include "plugin_scene.h"

#include <chrono>

namespace ampleform::stress {
namespace {

// Threads calling each routine: enough to keep every hook busy at any moment.
constexpr CallingThreads kThreads{4, 3, 2, 2, 3, 2};
constexpr int kFewestFrames = 1;
constexpr int kMostFrames = 6;
constexpr int kHigh5Extra = 10;
// The third round, so that the short form has one, and every fifth after it.
constexpr long kPauseEvery = 5;
constexpr long kFirstPause = 2;
// Longer than the tick may stand still before the pose hook takes over, and
// long enough for a ped to be seen twice.
constexpr std::chrono::milliseconds kPause{800};

void check_calls_went_on(StressRun& run, const CallCounts& before, const CallCounts& after,
                         long round) {
    for (std::size_t routine = 0; routine < before.size(); ++routine)
        if (after[routine].made == before[routine].made)
            run.finding("round %ld: no call of the %s was made", round, before[routine].routine);
}

int run(StressRun& run) {
    PluginScene scene(kThreads);
    RoundTimes times;
    for (long round = 0; round < run.count(); ++round) {
        const CallCounts before = scene.calls();
        const std::size_t mark = scene.log_mark();
        times.begin();
        if (!scene.load(run, round) || !scene.start(run, round))
            break;
        scene.frames(static_cast<int>(run.pick(kFewestFrames, kMostFrames)));
        // High 5 and Max in turn.
        const bool up = round % 2 == 0;
        scene.change_stage(up);
        // Now and then the game pauses, and the plug-in is shut down during
        // the pause, while the pose hook may be shaping the menu's peds.
        const bool paused = round % kPauseEvery == kFirstPause;
        if (paused)
            scene.pause(kPause);
        scene.host().shutdown();
        scene.host().unload();
        times.end();
        scene.check_started_lines(run, mark, round);
        scene.check_game_as_before(run, round);
        check_calls_went_on(run, before, scene.calls(), round);
        scene.check_state_file(run, round, up ? kHigh5Extra + 1 : kHigh5Extra);
        if (paused)
            scene.end_pause(run, round);
    }
    return scene.finish(run, times);
}

} // namespace
} // namespace ampleform::stress

int main(int argc, char** argv) {
    ampleform::stress::StressRun run("lifecycle_stress", argc, argv, 3);
    return ampleform::stress::run(run);
}
