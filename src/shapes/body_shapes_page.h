// The Body Shapes pages, where the user designs each character's body at Max:
// the editor page, "Load a Default" and one page per slider group.
#pragma once

#include "core/host_api.h"

namespace ampleform {

// Creates the pages and puts the "Body Shapes" link on the main page.
void build_body_shapes_pages(PageId main_page);

} // namespace ampleform
