// Figures for the belly's swing on one pose, side by side in one run: the
// spring alone at its longest step (16 substeps for both points), and the
// belly's step on a skeleton of 160 follow bones (each pose undone first, as
// the pose hook does) beside the move step on the same 160 bones, the work the
// fit does for every pose already; each as a share of a 16.7 ms frame for 8
// skeletons, and last the ratio of the belly's step to the move steps.
#include "bench_timing.h"
#include "clothes/belly_swing.h"
#include "clothes/move_step.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using ampleform::BellyFollowEntry;
using ampleform::BellyTargets;
using ampleform::FitEntry;
using ampleform::FitRecord;
using ampleform::FitState;
using ampleform::GameTransform;
using ampleform::kMaxBellyFollowEntries;
using ampleform::PoseMoves;
using ampleform::PoseView;
using ampleform::Vec3;

constexpr int kRounds = 15;
constexpr int kPosesARound = 20000;
constexpr int kSkeletons = 8;
constexpr double kFrame = 1.0 / 60;
// Every pose a longest step: the most substeps the spring takes.
constexpr std::int64_t kStepUs = 66'667;
// The root, its two stomach bones, then the follow bones.
constexpr std::int32_t kFollowFrom = 3;
constexpr std::int32_t kBones = kFollowFrom + static_cast<std::int32_t>(kMaxBellyFollowEntries);

volatile float g_sink;

// A pose buffer as the game lays it out, each bone's slot its index, every
// bone under the root.
struct Pose {
    std::vector<GameTransform> buffer = std::vector<GameTransform>(2 * kBones + 1);
    std::vector<std::int16_t> slots = std::vector<std::int16_t>(kBones);

    Pose() {
        for (GameTransform& transform : buffer)
            transform = {{0, 0, 0, 1}, {0, 0.1f, 0.02f, 0}, {1, 1, 1, 0}};
        for (std::int32_t bone = 0; bone < kBones; ++bone)
            slots[static_cast<std::size_t>(bone)] = static_cast<std::int16_t>(bone);
    }
    PoseView view() { return {buffer.data(), slots.data(), kBones, kBones}; }
    // The game posing the skeleton again: the root carried on, the bones at rest.
    void pose_again(float walked) {
        for (std::int32_t bone = 0; bone < kBones; ++bone)
            ampleform::set_translation(buffer[static_cast<std::size_t>(bone)],
                                       {0.001f * static_cast<float>(bone % 7), 0.1f, 0.02f});
        ampleform::set_translation(buffer[static_cast<std::size_t>(kBones + 1)],
                                   {0, walked, 1.0f + 0.03f * std::sin(walked * 8)});
    }
};

void fill_belly(FitRecord& record, FitState& state) {
    record.begin(0x1000, 1, kBones);
    record.belly_amount = 0.9f;
    record.spring_frequency = 3.0f;
    record.damping_ratio = 0.3f;
    record.state = &state;
    record.belly_bones = {1, 2, 0, 0};
    for (std::size_t i = 0; i < kMaxBellyFollowEntries; ++i) {
        BellyFollowEntry& entry = record.belly_follow[i];
        entry = {};
        entry.bone = kFollowFrom + static_cast<std::int32_t>(i);
        entry.weight = 0.5f;
        entry.blend = static_cast<float>(i % 5) / 4;
    }
    record.belly_follow_count = static_cast<std::int32_t>(kMaxBellyFollowEntries);
}

std::vector<FitEntry> move_entries() {
    std::vector<FitEntry> entries;
    for (std::size_t i = 0; i < kMaxBellyFollowEntries; ++i)
        entries.push_back(ampleform::make_move_entry(kFollowFrom + static_cast<std::int32_t>(i),
                                                     -0.24f, 0.1f, true, {0, 0.08f, 0.01f},
                                                     {1, 1, 1}));
    return entries;
}

void print_share(const char* what, const ampleform::bench::Rounds& rounds) {
    const double per_pose = rounds.median / kPosesARound;
    std::printf("%-32s %8.3f us a pose, 8 skeletons %.4f %% of a frame\n", what, per_pose * 1e6,
                100 * per_pose * kSkeletons / kFrame);
}

} // namespace

int main() {
    FitState spring_state{};
    std::int64_t spring_now = 1'000'000;
    float spring_walked = 0;
    const auto spring = [&] {
        for (int i = 0; i < kPosesARound; ++i) {
            spring_walked += 0.09f;
            const Vec3 at{0, spring_walked, 1.0f + 0.03f * std::sin(spring_walked * 8)};
            spring_now += kStepUs;
            ampleform::belly_spring(spring_state, BellyTargets{{at, at}, {true, true}}, 0.9f, 3.0f,
                                    0.3f, spring_now);
        }
        g_sink = spring_state.belly[1].displacement.y;
    };

    Pose belly_pose;
    static FitRecord record{};
    FitState belly_state{};
    fill_belly(record, belly_state);
    std::atomic<float> swing{0};
    std::int64_t belly_now = 1'000'000;
    float belly_walked = 0;
    const auto belly = [&] {
        const PoseView view = belly_pose.view();
        for (int i = 0; i < kPosesARound; ++i) {
            belly_walked += 0.09f;
            belly_pose.pose_again(belly_walked);
            belly_now += kStepUs;
            ampleform::belly_restore(record, view);
            ampleform::belly_step(record, view, belly_state, belly_now, swing);
        }
        g_sink = swing.load();
    };

    Pose move_pose;
    std::vector<FitEntry> entries = move_entries();
    float move_walked = 0;
    const auto moves = [&] {
        const PoseView view = move_pose.view();
        PoseMoves moved;
        for (int i = 0; i < kPosesARound; ++i) {
            move_walked += 0.09f;
            move_pose.pose_again(move_walked);
            for (FitEntry& entry : entries)
                ampleform::move_step(entry, *view.local(entry.bone), moved);
        }
        g_sink = moved.skin_in;
    };

    const auto figures = ampleform::bench::side_by_side(kRounds, spring, belly, moves);
    std::printf("belly on a pose: %d rounds of %d poses, medians (min, max)\n", kRounds,
                kPosesARound);
    const double per_pose = 1e9 / kPosesARound;
    ampleform::bench::print_rounds("spring, longest step", figures[0], per_pose, "ns");
    ampleform::bench::print_rounds("belly step, 160 bones", figures[1], per_pose, "ns");
    ampleform::bench::print_rounds("move step, 160 bones", figures[2], per_pose, "ns");
    print_share("belly step, 160 bones", figures[1]);
    print_share("move step, 160 bones", figures[2]);
    std::printf("belly step / move steps          %.2f\n", figures[1].median / figures[2].median);
    return 0;
}
