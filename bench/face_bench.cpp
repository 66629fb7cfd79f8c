// The face fat's cost in a frame: the packed vertex codec per vertex, both
// ways, side by side with a plain copy of the same floats; and the face step
// in the stand-in game for Jason's and Lucia's faces, when every face is
// written and sent again (the stage moving each step) and when none is (the
// steady step), each as a share of a 16.7 ms frame.
#include "bench_timing.h"
#include "face_models.h"
#include "faces/face_data.h"
#include "faces/face_fat.h"
#include "faces/packed_vertex.h"
#include "game.h"
#include "game/binding.h"
#include "support/temp_folder.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace ampleform;

constexpr int kRounds = 15;
constexpr int kCodecRuns = 2000;
constexpr int kSteps = 200;
constexpr double kFrameSeconds = 1.0 / 60;

volatile float g_sink;

void print_share(const char* what, const bench::Rounds& rounds, int runs) {
    const double seconds = rounds.median / runs;
    std::printf("%-34s median %8.1f us a step, %5.2f %% of a 16.7 ms frame\n", what, seconds * 1e6,
                100 * seconds / kFrameSeconds);
}

} // namespace

int main() {
    // The stand-in's finest face, as the game has it.
    const standin::FaceModel model = standin::face_model(standin::kFaceCharacters - 1, 0);
    std::vector<std::uint8_t> face = model.data;
    const std::vector<float> positions = decode_positions(face, model.count);
    std::vector<float> copied(positions.size());

    const auto [encoded, decoded, plain] = bench::side_by_side(
        kRounds,
        [&] {
            for (int run = 0; run < kCodecRuns; ++run)
                encode_positions(positions, model.count, face);
            g_sink = static_cast<float>(face[kFaceVerticesField]);
        },
        [&] {
            for (int run = 0; run < kCodecRuns; ++run)
                g_sink = decode_positions(face, model.count)[run % positions.size()];
        },
        [&] {
            for (int run = 0; run < kCodecRuns; ++run) {
                std::memcpy(copied.data(), positions.data(), positions.size() * sizeof(float));
                g_sink = copied[run % copied.size()];
            }
        });
    const double vertices = double{kCodecRuns} * model.count;
    std::printf("Packed vertex codec, a face of %u vertices, %d runs a round, %d rounds:\n",
                model.count, kCodecRuns, kRounds);
    bench::print_rounds("  encode_positions", encoded, 1e9 / vertices, "ns a vertex");
    bench::print_rounds("  decode_positions", decoded, 1e9 / vertices, "ns a vertex");
    bench::print_rounds("  plain copy of the floats", plain, 1e9 / vertices, "ns a vertex");

    standin::Game game;
    if (!bind_game_image()) {
        std::printf("the stand-in game did not bind\n");
        return 1;
    }
    testing::TempFolder data;
    data.write(kFaceFileName, standin::faces_file());
    const std::string folder = data.data_folder();
    FaceInputs inputs{folder};
    inputs.at_max[Character::jason] = {60, 40, 20};
    inputs.at_max[Character::lucia] = {60, 40, 20};
    FaceFat faces;
    double clock = 0;
    int stage = 12;
    faces.step(clock, false, inputs); // the load and the first search

    const auto [moving, steady] = bench::side_by_side(
        kRounds,
        [&] {
            game.faces().clear_calls(); // the stand-in's own notes of the sends
            for (int i = 0; i < kSteps; ++i) {
                stage = stage == 12 ? 13 : 12;
                inputs.shown_stage[Character::jason] = stage;
                inputs.shown_stage[Character::lucia] = stage;
                clock += 0.25;
                faces.step(clock, false, inputs);
            }
        },
        [&] {
            for (int i = 0; i < kSteps; ++i) {
                clock += 0.25;
                faces.step(clock, false, inputs);
            }
        });
    if (faces.items().size() != 8 || game.faces().sends().empty()) {
        std::printf("the face step did not find and send the faces\n");
        return 1;
    }
    std::printf("Face step, Jason's and Lucia's 8 faces, %d steps a round, %d rounds:\n", kSteps,
                kRounds);
    print_share("  every face written and sent", moving, kSteps);
    print_share("  no face to write", steady, kSteps);
    return 0;
}
