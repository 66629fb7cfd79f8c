// The plug-in started and shut down, round after round, in one loaded copy,
// so that its hooks go in and come out again while 16 game threads call the
// setter and others every other hooked routine, and one more starts threads
// back to back. After each round the game's code is its own again; at the
// end every call made has arrived. --count: the number of rounds.
#include "plugin_scene.h"
#include "support/thread_start.h"

namespace ampleform::stress {
namespace {

constexpr CallingThreads kThreads{16, 4, 2, 1, 1, 1};
constexpr int kFrames = 2;

int run(StressRun& run) {
    PluginScene scene(kThreads);
    CallStorm starters(1, nullptr, testing::start_a_short_thread);
    RoundTimes times;
    if (scene.load(run, 0)) {
        for (long round = 0; round < run.count(); ++round) {
            const std::size_t mark = scene.log_mark();
            times.begin();
            if (!scene.start(run, round))
                break;
            scene.frames(kFrames);
            scene.host().shutdown();
            times.end();
            scene.check_started_lines(run, mark, round);
            scene.check_game_as_before(run, round);
        }
        scene.host().unload();
        scene.check_game_as_before(run, run.count());
    }
    starters.stop();
    run.figure("threads started meanwhile: %llu", static_cast<unsigned long long>(starters.made()));
    if (starters.came_back() != starters.made())
        run.finding("%llu threads could not be started",
                    static_cast<unsigned long long>(starters.made() - starters.came_back()));
    return scene.finish(run, times);
}

} // namespace
} // namespace ampleform::stress

int main(int argc, char** argv) {
    ampleform::stress::StressRun run("hook_stress", argc, argv, 3);
    return ampleform::stress::run(run);
}
