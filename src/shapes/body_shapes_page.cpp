#include "shapes/body_shapes_page.h"

#include "core/host.h"
#include "shapes/slider_catalogue.h"

#include <array>

namespace ampleform {
namespace {

struct BodyShapesPages {
    PageId editor = -1;
    PageId load_default = -1;
    std::array<PageId, kGroupCount> groups{};
};

BodyShapesPages g_pages;

} // namespace

void build_body_shapes_pages(PageId main_page) {
    g_pages.editor = host::create_page("Ampleform Body Shapes");
    g_pages.load_default = host::create_page("Load a Default");
    for (int group = 0; group < kGroupCount; ++group)
        g_pages.groups[group] = host::create_page(group_title(group));
    host::add_page_link(main_page, "Body Shapes",
                        "Make the body at Max yourself. The stages below grow evenly towards it.",
                        g_pages.editor);
}

} // namespace ampleform
