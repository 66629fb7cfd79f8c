// The pose hook's work for one pose of a skeleton, on the game's thread right
// after the game posed it: the published record for the pose object is
// applied to its local transforms, entry by entry, and the game's refresh
// routine works out what depends on them. It allocates nothing, takes no lock
// and logs nothing; it runs inside the hook's fault guard and reads and
// writes the pose directly.
#pragma once

#include "clothes/job_buffer.h"
#include "clothes/pose_job_walk.h"
#include "clothes/pose_table.h"
#include "clothes/pose_view.h"

#include <cstdint>
#include <optional>

namespace ampleform {

// The pose being worked on, filled in as far as the work got.
struct PoseInHand {
    std::uintptr_t pose_object = 0;
    // The record applied, once the pose object was found to match it.
    FitRecord* record = nullptr;
    PoseView view;
    // The pose job the pose was computed for, once the first arm entry
    // looked for it, with what the arm steps wrote into its buffer.
    std::optional<JobWrites> job;
};

// refresh_routine: the game's pose refresh, called with the pose object when
// an entry changed the pose. The table's first record reports its largest
// moves into counters. walk: how the first arm entry finds the pose job the
// pose was computed for, whose buffer takes the arms too (no stub: none).
void shape_pose(const PoseTables& tables, FitCounters& counters, std::uintptr_t refresh_routine,
                const PoseJobWalk& walk, PoseInHand& pose);

// After a fault inside shape_pose: each bone that still holds what the record
// wrote gets back what the game had given it, and so does the pose job's
// buffer where the arm steps wrote into it.
void put_game_pose_back(const PoseInHand& pose);

} // namespace ampleform
