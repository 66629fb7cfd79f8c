// Figures for the plug-in's frame tick in the stand-in game: Lucia played at
// "High 1" with her fitness record where the state file's hint says, and the
// game applying its bodies through the setter between two ticks. The first
// bound frame (binding, hooks, the first body) is told apart from the frames
// after it, and each is given as a share of a 16.7 ms frame.
#include "bench_timing.h"
#include "fitness_records.h"
#include "game.h"
#include "host.h"
#include "support/temp_folder.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kHigh = 2;
constexpr double kFrameSeconds = 1.0 / 60;
constexpr double kFrameBudgetSeconds = 1.0 / 60;
constexpr int kRounds = 7;
// Enough frames for the record reads (once a second) and a state write (every
// two seconds) to fall among them.
constexpr int kSteadyFrames = 600;
constexpr double kGoalShare = 0.005;

using ampleform::bench::now_seconds;
using ampleform::bench::Rounds;
using ampleform::bench::rounds_of;

[[noreturn]] void fail(const std::string& why) {
    throw std::runtime_error(why);
}

std::string hex(std::uintptr_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

struct Round {
    double first_frame = 0;
    std::vector<double> steady;
};

// One load of the plug-in: its first frame timed alone, then the steady ones.
Round play_round(standin::Game& game, standin::Host& host) {
    if (!host.load(standin::beside_executable(L"Ampleform.asi")) || host.init() != 0)
        fail("Ampleform.asi did not load and start in the stand-in host");
    Round round;
    double begin = now_seconds();
    host.run_frames(1, kFrameSeconds);
    round.first_frame = now_seconds() - begin;
    game.run_frame();
    for (int frame = 0; frame < kSteadyFrames; ++frame) {
        begin = now_seconds();
        host.run_frames(1, kFrameSeconds);
        round.steady.push_back(now_seconds() - begin);
        game.run_frame();
    }
    host.shutdown();
    host.unload();
    return round;
}

// The goal holds for the steady frames; the first bound frame happens once.
void print_share(const char* what, const Rounds& rounds, bool has_goal) {
    ampleform::bench::print_rounds(what, rounds, 1e6, "us");
    std::printf("%-32s %.3f %% of a 16.7 ms frame", "", 100 * rounds.median / kFrameBudgetSeconds);
    if (has_goal)
        std::printf(" (goal at most %.1f %%)", 100 * kGoalShare);
    std::printf("\n");
}

} // namespace

int main() {
    try {
        standin::Game game;
        standin::FitnessRecords records;
        records.place(standin::kLucia, {kHigh, 1, 0, false});
        const ampleform::testing::TempFolder data;
        std::filesystem::create_directory(data.path() / "presets");
        data.write("presets/lucia_14.ini", "lucia.body.belly_fat=80\r\n");
        const standin::PedId lucia =
            game.add_ped({standin::kLuciaModelHash, standin::BodyOf::lucia, kHigh});
        game.set_character_ped(standin::kLucia, lucia);
        game.set_played(lucia);

        standin::Host host;
        host.set_data_folder(data.data_folder());
        std::vector<double> first_frames;
        std::vector<double> steady_medians;
        for (int round = 0; round < kRounds; ++round) {
            // Every round starts from the same files: stage 8, "High 1".
            data.write("state.ini", "find.hint=" + hex(records.address(standin::kLucia)) +
                                        "\r\nlucia.vanilla=2\r\nlucia.extra=6\r\n");
            Round played = play_round(game, host);
            first_frames.push_back(played.first_frame);
            steady_medians.push_back(rounds_of(std::move(played.steady)).median);
        }
        std::printf("frame tick, Lucia at High 1, %d rounds of %d frames\n", kRounds,
                    kSteadyFrames);
        print_share("first bound frame", rounds_of(first_frames), false);
        const Rounds steady = rounds_of(steady_medians);
        print_share("steady frame (median of a round)", steady, true);
        std::printf("ratio steady frame / 16.7 ms frame: %.4f\n",
                    steady.median / kFrameBudgetSeconds);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "frame_tick_bench: %s\n", error.what());
        return 1;
    }
}
