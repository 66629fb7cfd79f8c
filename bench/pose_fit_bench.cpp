// Figures for the clothes fit in the stand-in game, side by side in one run:
// shape_pose on one skeleton with 300 entries, the game's pose routine on 8
// such skeletons unhooked (through the stub's trampoline, as the game's code
// is) and hooked (stub, callback, shape_pose and the refresh), the fit's
// share of a 16.7 ms frame that the difference makes, with the game's own
// refresh that the fit asks for timed beside them, a rebuild of the 8
// records on the tick with the arms' entries and push, the arms' push on one
// arm, and the pose routine on the 8 skeletons again with their arms.
#include "bench_timing.h"
#include "clothes/arm_push.h"
#include "clothes/clothes_fit.h"
#include "clothes/game_clothes.h"
#include "clothes/pose_hook.h"
#include "clothes/pose_job_walk.h"
#include "clothes/shape_pose.h"
#include "clothes/skeleton_hash.h"
#include "game.h"
#include "game/binding.h"
#include "game/code_patcher.h"
#include "game/hook_stub.h"
#include "shapes/max_body.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ampleform::bench::now_seconds;
using ampleform::bench::print_rounds;
using ampleform::bench::Rounds;
using ampleform::bench::rounds_of;

constexpr int kSkeletons = 8;
constexpr int kGarmentPieces = 10;
constexpr int kBonesAPiece = 30; // 300 garment bones a skeleton
constexpr int kRounds = 15;
constexpr int kFramesARound = 50;
constexpr int kPushesARound = 200;
constexpr int kWalksARound = 1000;
constexpr double kGoalShare = 0.005;
constexpr const char* kModel = "p_lucia_tshirt_fb1_005_v2";
constexpr const char* kKey = "p_lucia_tshirt_fb1_005";

[[noreturn]] void fail(const std::string& why) {
    throw std::runtime_error(why);
}

// A top of many pieces, each of garment bones around the spine and shoulders.
standin::Outfit big_top() {
    const char* places[] = {"C_Spine1_CF", "C_Spine1_L", "C_Spine0_CB", "L_Delt_O", "C_Spine3_CF"};
    standin::Outfit outfit;
    for (int piece = 0; piece < kGarmentPieces; ++piece) {
        standin::PieceSetup setup{kModel, {}};
        for (int bone = 0; bone < kBonesAPiece; ++bone) {
            const float at = 0.01f * static_cast<float>(bone + 1);
            standin::BoneSetup garment(std::string("gm_U01_") + places[bone % 5] + "_" +
                                           std::to_string(piece * kBonesAPiece + bone),
                                       {at, 0.1f, 0.3f - at});
            garment.sway = 0.002f;
            setup.bones.push_back(garment);
        }
        outfit.pieces.push_back(setup);
    }
    outfit.items.push_back({0x1A2B0001, "tshirts"});
    return outfit;
}

std::vector<std::uint64_t> pieces_of(const standin::SkeletonView& view) {
    std::vector<std::uint64_t> pieces;
    for (std::byte* piece : view.pieces)
        pieces.push_back(reinterpret_cast<std::uint64_t>(piece));
    return pieces;
}

// A record of a move entry for each garment bone, as a rebuild makes it.
void fill_record(ampleform::FitRecord& record, const standin::SkeletonView& view) {
    record.begin(reinterpret_cast<std::uintptr_t>(view.pose_object),
                 ampleform::skeleton_hash(pieces_of(view)), static_cast<std::int32_t>(view.bones));
    for (std::size_t bone = 0; bone < view.setups.size(); ++bone) {
        const standin::BoneSetup& setup = view.setups[bone];
        if (setup.name.starts_with("gm_"))
            record.add(ampleform::make_move_entry(
                static_cast<std::int32_t>(bone), 0.05f, 0.1f, false,
                {setup.translation[0], setup.translation[1], setup.translation[2]},
                {setup.scale[0], setup.scale[1], setup.scale[2]}));
    }
}

struct Scene {
    standin::Game game;
    std::vector<standin::PedId> peds;
    std::vector<standin::SkeletonView> skeletons;
};

double share(double seconds) {
    return seconds / (1.0 / 60) * 100;
}

// Of the fit's time a frame, the game's refresh that it asks for and what is
// left: the fit's own work.
void print_refresh_share(double refresh_frame, double fit_frame) {
    std::printf("%-32s %9.3f %% of a 16.7 ms frame\n", "  of which the game's refresh",
                share(refresh_frame));
    std::printf("%-32s %9.3f %% of a 16.7 ms frame\n", "  and the fit's own work",
                share(fit_frame - refresh_frame));
}

int run() {
    Scene scene;
    if (!ampleform::bind_game_image())
        fail("the stand-in game does not bind");
    for (int i = 0; i < kSkeletons; ++i) {
        const standin::PedId ped =
            scene.game.add_ped({standin::kLuciaModelHash, standin::BodyOf::lucia, 3});
        scene.game.dress(ped, big_top());
        scene.peds.push_back(ped);
        scene.skeletons.push_back(scene.game.skeleton(ped));
    }
    const auto pose_routine =
        reinterpret_cast<void (*)(std::uintptr_t)>(scene.game.address(standin::kPoseRoutineOffset));
    const std::uintptr_t refresh = scene.game.address(standin::kPoseRefreshOffset);
    const auto refresh_routine = reinterpret_cast<void (*)(std::uintptr_t)>(refresh);
    const auto pose = [](std::byte* pose_object) {
        return reinterpret_cast<std::uintptr_t>(pose_object);
    };

    // shape_pose alone, on tables of the bench's own, each time on a pose
    // the game has just made.
    auto own_tables = std::make_unique<ampleform::PoseTables>();
    ampleform::FitCounters own_counters;
    ampleform::PoseTable& table = own_tables->take_next();
    table.count = 1;
    fill_record(table.records[0], scene.skeletons[0]);
    own_tables->publish(table);
    std::vector<double> shape_seconds;
    for (int round = 0; round < kRounds; ++round) {
        double spent = 0;
        for (int frame = 0; frame < kFramesARound; ++frame) {
            pose_routine(pose(scene.skeletons[0].pose_object));
            ampleform::PoseInHand in_hand;
            in_hand.pose_object = pose(scene.skeletons[0].pose_object);
            const double begin = now_seconds();
            ampleform::shape_pose(*own_tables, own_counters, refresh, {}, in_hand);
            spent += now_seconds() - begin;
            if (in_hand.record == nullptr)
                fail("shape_pose found no record for the skeleton");
        }
        shape_seconds.push_back(spent / kFramesARound);
    }
    const Rounds shape = rounds_of(shape_seconds);

    // The pose routine on the 8 skeletons, unhooked and hooked in turn.
    if (ampleform::install_pose_hook()[0] != '\0' || !ampleform::pose_hook_ready())
        fail("the pose hook is not in place");
    const auto* stub =
        reinterpret_cast<const ampleform::HookStub*>(ampleform::find_marker("AMPLEFORM_POSE_HOOK"));
    const auto unhooked = reinterpret_cast<void (*)(std::uintptr_t)>(stub->trampoline);
    ampleform::PoseTable& published = ampleform::pose_tables().take_next();
    published.count = kSkeletons;
    for (int i = 0; i < kSkeletons; ++i)
        fill_record(published.records[static_cast<std::size_t>(i)], scene.skeletons[i]);
    ampleform::pose_tables().publish(published);

    // Every skeleton's first pose of a frame pushes its arms (when its
    // record has them), as at 60 frames a second.
    const auto frames_through = [&](void (*routine)(std::uintptr_t)) {
        for (int frame = 0; frame < kFramesARound; ++frame) {
            for (ampleform::FitState& state : ampleform::fit_states())
                state.arm_push_stamp_us = 0;
            for (const standin::SkeletonView& skeleton : scene.skeletons)
                routine(pose(skeleton.pose_object));
        }
    };
    // The game's refresh alone, as shape_pose calls it once a pose it changed.
    const auto refreshes = [&] {
        for (int frame = 0; frame < kFramesARound; ++frame)
            for (const standin::SkeletonView& skeleton : scene.skeletons)
                refresh_routine(pose(skeleton.pose_object));
    };
    const auto paired = ampleform::bench::side_by_side(
        kRounds, [&] { frames_through(unhooked); }, [&] { frames_through(pose_routine); },
        refreshes);
    const double unhooked_frame = paired[0].median / kFramesARound;
    const double hooked_frame = paired[1].median / kFramesARound;
    const standin::SkeletonView& first = scene.skeletons[0];
    const int probe = first.bone(first.setups[first.setups.size() - 1].name);
    if (first.local(probe) == first.posed_at(probe, 0.4f))
        fail("the hooked pose routine left the garment bones as the game posed them");

    // A rebuild of the 8 records on the tick, the garments recognised anew.
    ampleform::GarmentStore store;
    store.set_value(kKey, ampleform::GarmentField::size, 5);
    ampleform::GameClothes game_side(store);
    ampleform::ClothesFit fit(ampleform::pose_tables(), ampleform::fit_counters(),
                              ampleform::fit_states());
    ampleform::FitSettings settings;
    settings.played = ampleform::Character::lucia;
    settings.bodies[ampleform::Character::jason] = std::make_shared<ampleform::MaxBody>();
    // Her body widens the shoulders, turns the arms out and keeps them off
    // the hips: each record gets its arm and shoulder entries and its push.
    auto her_body = std::make_shared<ampleform::MaxBody>();
    her_body->loaded = true;
    her_body->shoulder_width = 3;
    her_body->arms_out = 10;
    her_body->arm_gap_no_muscle = 4;
    her_body->arm_gap_with_muscle = 4;
    settings.bodies[ampleform::Character::lucia] = her_body;
    std::vector<ampleform::ClothesEntry> list;
    for (const standin::PedId ped : scene.peds)
        list.push_back({reinterpret_cast<std::uintptr_t>(scene.game.ped(ped).address),
                        ampleform::Character::lucia, 12});
    double now = 100;
    std::vector<double> rebuild_seconds;
    for (int round = 0; round < kRounds; ++round) {
        ++settings.change_counter; // a size changed: the records are made again
        now += 0.2;
        const double begin = now_seconds();
        fit.fit_clothes(list, settings, now, game_side);
        rebuild_seconds.push_back(now_seconds() - begin);
    }
    const ampleform::PoseTable* rebuilt = ampleform::pose_tables().published();
    if (rebuilt == nullptr || rebuilt->count != kSkeletons ||
        rebuilt->records[0].entry_count < kGarmentPieces * kBonesAPiece)
        fail("the rebuild did not make a record of every garment bone for each skeleton");
    const Rounds rebuild = rounds_of(rebuild_seconds);
    const ampleform::FitRecord& with_arms = rebuilt->records[0];
    if (with_arms.arm_gap <= ampleform::kArmGapOff || !with_arms.arm_push[0].valid ||
        !with_arms.arm_push[1].valid || with_arms.state == nullptr)
        fail("the rebuild did not set up the arms' push");

    // The arms' push alone on her first skeleton as the game posed it, each
    // push 3 ms after the last so that none is skipped.
    const standin::SkeletonView& posed = scene.skeletons[0];
    ampleform::PoseView model_pose{
        reinterpret_cast<ampleform::GameTransform*>(posed.transforms),
        reinterpret_cast<const std::int16_t*>(posed.transforms +
                                              ampleform::slot_table_offset(posed.transform_count)),
        posed.transform_count, static_cast<std::int32_t>(posed.bones)};
    pose_routine(pose(posed.pose_object));
    ampleform::FitState push_state = *with_arms.state;
    std::int64_t push_clock = 1'000'000;
    std::vector<double> push_seconds;
    for (int round = 0; round < kRounds; ++round) {
        const double begin = now_seconds();
        for (int push = 0; push < kPushesARound; ++push)
            ampleform::arm_push(with_arms, model_pose, push_state, push_clock += 3000);
        push_seconds.push_back((now_seconds() - begin) / (kPushesARound * 2));
    }
    if (push_state.least_angle[0] <= ampleform::kArmNotPushed)
        fail("the arms' push found no hip beside the hanging arm");
    const Rounds push = rounds_of(push_seconds);

    // The walk each pose with arm entries makes to the pose job it may have
    // been computed for, here from the bench's own frames: it meets no pose
    // stub and walks every frame there is, at most ten, as for a pose
    // computed outside a job.
    const ampleform::PoseJobWalk walk{stub, scene.game.address(standin::kPoseJobReturnOffset)};
    std::vector<double> walk_seconds;
    for (int round = 0; round < kRounds; ++round) {
        const double begin = now_seconds();
        for (int look = 0; look < kWalksARound; ++look)
            if (ampleform::pose_job_of(walk, pose(posed.pose_object)))
                fail("the walk found a pose job outside the pose routine");
        walk_seconds.push_back((now_seconds() - begin) / kWalksARound);
    }
    const Rounds walked = rounds_of(walk_seconds);

    // The pose routine on the 8 skeletons again, now with their arms.
    const auto armed = ampleform::bench::side_by_side(
        kRounds, [&] { frames_through(unhooked); }, [&] { frames_through(pose_routine); },
        refreshes);
    const double armed_unhooked = armed[0].median / kFramesARound;
    const double armed_hooked = armed[1].median / kFramesARound;
    if (ampleform::fit_counters().turned.load() == 0)
        fail("the hooked pose routine turned no arm");

    std::printf("Clothes fit in the stand-in game: %d skeletons of %d garment bones, %d rounds of "
                "%d frames, medians with the fastest and slowest round\n",
                kSkeletons, kGarmentPieces * kBonesAPiece, kRounds, kFramesARound);
    print_rounds("shape_pose, 1 skeleton", shape, 1e6, "us");
    std::printf("%-32s %9.3f %% of a 16.7 ms frame\n", "  8 skeletons of it",
                share(8 * shape.median));
    print_rounds("pose routine x8, unhooked", paired[0], 1e6 / kFramesARound, "us");
    print_rounds("pose routine x8, hooked", paired[1], 1e6 / kFramesARound, "us");
    std::printf("%-32s %9.2f\n", "  hooked/unhooked", hooked_frame / unhooked_frame);
    print_rounds("game's refresh x8 alone", paired[2], 1e6 / kFramesARound, "us");
    std::printf("%-32s %9.3f %% of a 16.7 ms frame (goal %.1f %%)\n",
                "the fit of 8 skeletons a frame", share(hooked_frame - unhooked_frame),
                kGoalShare * 100);
    print_refresh_share(paired[2].median / kFramesARound, hooked_frame - unhooked_frame);
    print_rounds("arm_push, 1 arm", push, 1e6, "us");
    std::printf("%-32s %9.3f %% of a 16.7 ms frame\n", "  16 arms of it", share(16 * push.median));
    print_rounds("walk to a pose job, none there", walked, 1e6, "us");
    std::printf("%-32s %9.3f %% of a 16.7 ms frame\n", "  8 of it", share(8 * walked.median));
    print_rounds("pose routine x8 + arms, unhooked", armed[0], 1e6 / kFramesARound, "us");
    print_rounds("pose routine x8 + arms, hooked", armed[1], 1e6 / kFramesARound, "us");
    std::printf("%-32s %9.2f\n", "  hooked/unhooked", armed_hooked / armed_unhooked);
    print_rounds("game's refresh x8 alone", armed[2], 1e6 / kFramesARound, "us");
    std::printf("%-32s %9.3f %% of a 16.7 ms frame (goal %.1f %%)\n",
                "the fit of 8 skeletons + arms", share(armed_hooked - armed_unhooked),
                kGoalShare * 100);
    print_refresh_share(armed[2].median / kFramesARound, armed_hooked - armed_unhooked);
    print_rounds("rebuild of 8 records, tick", rebuild, 1e6, "us");
    std::printf("%-32s %9.3f %% of a 16.7 ms frame (at most ten a second)\n", "",
                share(rebuild.median));
    return 0;
}

} // namespace

int main() {
    try {
        return run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pose_fit_bench: %s\n", error.what());
        return 1;
    }
}
