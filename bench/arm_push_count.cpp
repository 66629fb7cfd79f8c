// Instructions of the arms' push per arm, counted natively: a body with every
// hip bone, both arms hanging against its hips so that every sample meets the
// surface, pushed once a pose, each pose 3 ms after the last so that none is
// skipped. Run it under callgrind, collecting inside arm_push only (see
// README.md); the collected instructions over kPushes x 2 arms are the
// figure.
#include "clothes/arm_push.h"
#include "clothes/arm_push_setup.h"
#include "hip_scene.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kPushes = 1000;
constexpr std::int64_t kPoseGapUs = 3000;

} // namespace

int main(int argc, char** argv) {
    using namespace ampleform;
    testing::HipScene scene;
    auto record = std::make_unique<FitRecord>();
    record->begin(0x1000, 1, static_cast<std::int32_t>(scene.skeleton.bone_count()));
    if (!setup_arm_push(scene.skeleton, *record, 4, Character::jason)) {
        std::fprintf(stderr, "arm_push_count: the body lacks hip bones\n");
        return 1;
    }
    scene.pose_as({});
    FitState state{};
    state.least_angle = {kArmNotPushed, kArmNotPushed};
    std::int64_t now_us = 1'000'000;
    float pushed = 0;
    const int pushes = argc > 1 ? std::atoi(argv[1]) : kPushes;
    for (int i = 0; i < pushes; ++i) {
        arm_push(*record, scene.pose.view(), state, now_us += kPoseGapUs);
        pushed += state.least_angle[0] + state.least_angle[1];
    }
    std::printf("arm_push: %d pushes of 2 arms, least angle %.2f degrees\n", pushes,
                pushed / (2 * pushes));
    return pushed / (2 * pushes) > kArmNotPushed ? 0 : 1;
}
