// The main page "Ampleform": the state now, the five switches, and the links
// to the plug-in's other pages. Rows are added in three steps of start-up,
// around the rows other pages place here.
#pragma once

namespace ampleform {

// The six state rows and the five switches.
void add_main_state_and_switch_rows();
// The "Clothes Fit Now" row, placed after the Body Shapes link.
void add_clothes_fit_now_row();
// The "Tools" link, the last row.
void add_tools_link();

} // namespace ampleform
