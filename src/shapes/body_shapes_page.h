// The Body Shapes pages, where the user designs each character's body at Max:
// the editor page, "Load a Default" and one page per slider group, with the
// rows of the character being played.
#pragma once

#include "base/host_api.h"
#include "base/switches.h"
#include "stages/stage_model.h"

#include <string>

namespace ampleform {

// Creates the pages and the editor page's rows, and puts the "Body Shapes"
// link on the main page. The group pages get their rows from the frame tick.
// The editor acts on the stage records, the switches and the data folder given.
void build_body_shapes_pages(PageId main_page, StageModel& stages, Switches& switches,
                             const std::string& data_folder);

// The frame tick's duties, every frame after the played character is known
// (the character with a played ped, else none), with the plug-in clock: rebuilds the
// pages when the character changed, closes the editor once its pages went
// undrawn, and saves changed bodies when their save is due.
void body_shapes_tick(Character played, double clock);

// The teardown's: closes the editor and saves every body with unsaved
// changes. False when the editor stayed in use for as long as the teardown
// waits for a hook: nothing is saved then, since a body may be half changed,
// and a thread is still inside the plug-in.
bool close_editor();

// Closes the editor, loads both bodies from their files again, and has the
// next frame rebuild the pages for them.
void reload_body_shapes(const std::string& data_folder, Switches& switches);

} // namespace ampleform
