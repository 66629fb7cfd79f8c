// The page "Ampleform Clothes": a size for each garment worn now.
#pragma once

#include "base/host_api.h"

namespace ampleform {

// Creates the page and puts the "Clothes Now Worn" link on the main page.
void build_clothes_page(PageId main_page);

} // namespace ampleform
