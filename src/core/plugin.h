// The plug-in's process-wide state that the core and the subsystems share.
#pragma once

#include "base/host_api.h"
#include "base/shared_value.h"
#include "base/switches.h"
#include "clothes/clothes_fit.h"
#include "clothes/garment_store.h"
#include "stages/stage_model.h"

#include <string>

namespace ampleform {

struct MenuPages {
    PageId main = -1;
    PageId tools = -1;
    RowId preview_stage = -1;
};

struct Plugin {
    StageModel stages;
    Switches switches;
    MenuPages pages;
    // The clothes fit of the peds the tick shapes, published for the pose hook.
    ClothesFit clothes{pose_tables(), fit_counters(), fit_states()};
    // Every garment's own sizes and the worn items seen, as garments.ini keeps them.
    GarmentStore garments;
    // The host's data folder, ending in a path separator; file names are appended.
    std::string data_folder;
    // Whether a ped of the character not played is shaped, for the main page.
    Shared<bool> other_character_here{false};
    // Set once start-up has registered everything; the teardown clears it first.
    Shared<bool> started{false};
};

Plugin& plugin();

} // namespace ampleform
