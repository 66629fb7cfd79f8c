// The pose hook installed once for the process on the bound game, before any
// test's host hears a line: what the installation answered and logged.
#pragma once

#include "clothes/pose_hook.h"
#include "clothes/pose_table.h"
#include "support/recording_host.h"
#include "testbed/bound_game.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ampleform::testing {

struct PoseHookInstall {
    const char* answer = nullptr;
    std::vector<std::string> log;
};

inline const PoseHookInstall& pose_hook_installed() {
    static const PoseHookInstall install = [] {
        bound_game();
        const RecordingHost host;
        PoseHookInstall made;
        made.answer = install_pose_hook();
        made.log = host.log;
        return made;
    }();
    return install;
}

// Lucia in a t-shirt on the bound game with the pose hook in place; the
// game's routines and the published table as they were once the test is done.
class PosedLuciaTest : public ::testing::Test {
  protected:
    PosedLuciaTest() : game(bound_game().game) {
        lucia = game.add_ped({standin::kLuciaModelHash, standin::BodyOf::lucia, 2});
        game.dress(lucia, standin::outfit_of({standin::tshirt()}));
        skeleton = game.skeleton(lucia);
    }
    ~PosedLuciaTest() override {
        pose_tables().unpublish();
        game.set_routine_faults(standin::Routine::pose_refresh, false);
        game.set_routine_probe(nullptr);
        game.remove_ped(lucia);
    }
    static void SetUpTestSuite() { pose_hook_installed(); }
    void SetUp() override {
        ASSERT_TRUE(bound_game().bound);
        ASSERT_STREQ(pose_hook_installed().answer, "");
    }

    standin::Game& game;
    standin::PedId lucia;
    standin::SkeletonView skeleton;
    RecordingHost host;
};

} // namespace ampleform::testing
