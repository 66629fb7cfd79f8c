#include "clothes/clothes_page.h"

#include "base/host.h"

namespace ampleform {
namespace {

PageId g_clothes_page = -1;

} // namespace

void build_clothes_page(PageId main_page) {
    g_clothes_page = host::create_page("Ampleform Clothes");
    host::add_page_link(main_page, "Clothes Now Worn",
                        "A size for each garment, remembered for it.", g_clothes_page);
}

} // namespace ampleform
