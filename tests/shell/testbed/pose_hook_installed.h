// The pose hook installed once for the process on the bound game, before any
// test's host hears a line: what the installation answered and logged.
#pragma once

#include "clothes/pose_hook.h"
#include "support/recording_host.h"
#include "testbed/bound_game.h"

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

} // namespace ampleform::testing
