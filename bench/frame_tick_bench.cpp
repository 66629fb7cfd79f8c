// Figures for the plug-in's frame tick in the stand-in game: Lucia played at
// "High 1" with her fitness record where the state file's hint says, and the
// game applying its bodies through the setter between two ticks; then the
// same with two copies of her ped beside her and Jason there at "High 1" too,
// all four shaped; and those four in a t-shirt and jeans, the clothes fit
// shaping every pose of theirs on the game's threads. The first bound frame (binding, hooks, the
// first body) is told apart from the frames after it, and each is given as a share of a 16.7 ms
// frame. The two scenes take their rounds in turn.
#include "bench_timing.h"
#include "fitness_records.h"
#include "game.h"
#include "host.h"
#include "outfit.h"
#include "support/temp_folder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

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

// The game's own belly value of each character's ped at High.
constexpr std::uint32_t kBellyFat = 0xEFC858C0;
constexpr float kGamesHighBelly[2] = {0.25f, 0.3f}; // Jason, Lucia

// Who is on screen besides Lucia, and whether they are dressed.
struct Scene {
    const char* name;
    int twins;
    bool jason;
    bool dressed;
};

// One load of the plug-in: its first frame timed alone, then the steady ones;
// the scene is checked before the shut-down gives the bodies back.
Round play_round(standin::Game& game, standin::Host& host, const std::function<void()>& check) {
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
    check();
    host.shutdown();
    host.unload();
    return round;
}

// The ped's body is not the game's at High: the plug-in shapes it.
void require_shaped(const standin::Game& game, standin::PedId ped, int character, const char* who) {
    const auto belly = game.ped_body_value(ped, kBellyFat);
    if (!belly || std::fabs(*belly - kGamesHighBelly[character]) < 0.05f)
        fail(std::string(who) + " was not shaped in the scene measured");
}

// The pose hook moved garments off the grown bodies: its summary line says
// by how much.
bool fitted(const standin::Host& host) {
    constexpr std::string_view kMoved = "clothes: moved off the body by up to ";
    for (const std::string& line : host.log_texts())
        if (line.starts_with(kMoved) && std::strtod(line.c_str() + kMoved.size(), nullptr) > 0)
            return true;
    return false;
}

// A round of the scene in a game of its own, from the same files each time:
// both characters at stage 8, "High 1".
Round play_scene(const Scene& scene, const standin::FitnessRecords& records,
                 const ampleform::testing::TempFolder& data) {
    // Each game is a game process of its own, without the pose stub an
    // earlier one left in the environment.
    SetEnvironmentVariableA("AMPLEFORM_POSE_HOOK", nullptr);
    standin::Game game;
    const standin::PedId lucia =
        game.add_ped({standin::kLuciaModelHash, standin::BodyOf::lucia, kHigh});
    game.set_character_ped(standin::kLucia, lucia);
    game.set_played(lucia);
    std::vector<standin::PedId> twins;
    for (int i = 0; i < scene.twins; ++i)
        twins.push_back(game.add_ped({standin::kLuciaModelHash, standin::BodyOf::lucia, kHigh}));
    standin::PedId jason = standin::kNoPed;
    if (scene.jason) {
        jason = game.add_ped({standin::kJasonModelHash, standin::BodyOf::jason, kHigh});
        game.set_character_ped(standin::kJason, jason);
    }
    if (scene.dressed) {
        std::vector<standin::PedId> peds = twins;
        peds.push_back(lucia);
        if (scene.jason)
            peds.push_back(jason);
        for (const standin::PedId ped : peds)
            game.dress(ped, standin::outfit_of({standin::tshirt(), standin::jeans()}));
    }
    data.write("state.ini", "find.hint=" + hex(records.address(standin::kLucia)) +
                                "\r\njason.vanilla=2\r\njason.extra=6\r\nlucia.vanilla=2\r\n"
                                "lucia.extra=6\r\n");
    standin::Host host;
    host.set_data_folder(data.data_folder());
    return play_round(game, host, [&] {
        require_shaped(game, lucia, standin::kLucia, "Lucia");
        for (const standin::PedId twin : twins)
            require_shaped(game, twin, standin::kLucia, "a twin of Lucia");
        if (scene.jason)
            require_shaped(game, jason, standin::kJason, "Jason");
        if (scene.dressed && !fitted(host))
            fail("the clothes fit did not shape the poses in the scene measured");
    });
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
        standin::FitnessRecords records;
        records.place(standin::kLucia, {kHigh, 1, 0, false});
        const ampleform::testing::TempFolder data;
        std::filesystem::create_directory(data.path() / "presets");
        data.write("presets/lucia_14.ini", "lucia.body.belly_fat=80\r\n");
        data.write("presets/jason_14.ini", "jason.body.belly_fat=80\r\n");

        data.write("garments.ini", "size.p_lucia_tshirt_fb1_005=10\r\n");

        const Scene scenes[] = {{"Lucia at High 1", 0, false, false},
                                {"Lucia, two twins and Jason at High 1", 2, true, false},
                                {"the four dressed, clothes fit on", 2, true, true}};
        std::vector<double> first_frames[std::size(scenes)];
        std::vector<double> steady_medians[std::size(scenes)];
        for (int round = 0; round < kRounds; ++round) {
            for (std::size_t i = 0; i < std::size(scenes); ++i) {
                Round played = play_scene(scenes[i], records, data);
                first_frames[i].push_back(played.first_frame);
                steady_medians[i].push_back(rounds_of(std::move(played.steady)).median);
            }
        }
        Rounds steady[std::size(scenes)];
        for (std::size_t i = 0; i < std::size(scenes); ++i) {
            std::printf("frame tick, %s, %d rounds of %d frames\n", scenes[i].name, kRounds,
                        kSteadyFrames);
            print_share("first bound frame", rounds_of(first_frames[i]), false);
            steady[i] = rounds_of(steady_medians[i]);
            print_share("steady frame (median of a round)", steady[i], true);
        }
        for (std::size_t i = 0; i < std::size(scenes); ++i)
            std::printf("ratio steady frame / 16.7 ms frame, %s: %.4f\n", scenes[i].name,
                        steady[i].median / kFrameBudgetSeconds);
        std::printf("ratio steady frame with twins and Jason / Lucia alone: %.2f\n",
                    steady[1].median / steady[0].median);
        std::printf("ratio steady frame of the four dressed / undressed: %.2f\n",
                    steady[2].median / steady[1].median);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "frame_tick_bench: %s\n", error.what());
        return 1;
    }
}
