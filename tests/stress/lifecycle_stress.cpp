// Load, start, frames, a stage up or down, shut-down and unload, round after
// round, while 16 game threads call every routine the plug-in hooks. After
// each round the game's code and imports are its own again (the pose
// routine's patch as the first copy left it), state.ini holds the round's
// stage whole and the calling threads have gone on; at the end every call
// made has arrived. --count: the number of rounds.
#include "plugin_scene.h"

namespace ampleform::stress {
namespace {

// Threads calling each routine: enough to keep every hook busy at any moment.
constexpr CallingThreads kThreads{4, 3, 2, 2, 3, 2};
constexpr int kFewestFrames = 1;
constexpr int kMostFrames = 6;
constexpr int kHigh5Extra = 10;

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
        scene.host().shutdown();
        scene.host().unload();
        times.end();
        scene.check_started_lines(run, mark, round);
        scene.check_game_as_before(run, round);
        check_calls_went_on(run, before, scene.calls(), round);
        scene.check_state_file(run, round, up ? kHigh5Extra + 1 : kHigh5Extra);
    }
    return scene.finish(run, times);
}

} // namespace
} // namespace ampleform::stress

int main(int argc, char** argv) {
    ampleform::stress::StressRun run("lifecycle_stress", argc, argv, 3);
    return ampleform::stress::run(run);
}
