#include "shapes/body_shapes_page.h"

#include "base/host.h"
#include "base/text_row.h"
#include "shapes/base_body.h"
#include "shapes/bodies.h"
#include "shapes/body_shapes_editor.h"
#include "shapes/slider_catalogue.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ampleform {
namespace {

// The editor page's rows after Body Shown: Load a Default, Undo Changes and
// the eight group links, usable only while a character with a body is played.
constexpr std::size_t kSwitchableRowCount = 2 + kGroupCount;

struct BodyShapesPages {
    PageId editor = -1;
    PageId load_default = -1;
    std::array<PageId, kGroupCount> groups{};
    std::array<RowId, kSwitchableRowCount> switchable{};
};

BodyShapesPages g_pages;

struct RangeTip {
    const char* key;
    const char* tip;
};

constexpr RangeTip kRangeTips[] = {
    {"face.cheeks", "Fuller cheeks."},
    {"face.jaw", "Fuller along the jaw."},
    {"face.chin", "Below the chin."},
    {"fit.shoulder_w", "Each shoulder further out. Needs Clothes Fit on."},
    {"fit.arms_out", "How much further than usual the arms hang away from the body, at least. "
                     "Needs Clothes Fit on."},
    {"fit.arm_gap", "Room kept between an arm and the hip, butt and thigh, at Muscle Medium or "
                    "higher. 0: they touch. Below 0: it may sink in. -11: never pushed."},
    {"fit.arm_gap_no_muscle",
     "The same at Muscle Low. -11: never pushed. Both need Arms Avoid Hips on."},
    {"physics.belly", "How far the belly swings. Needs Clothes Fit and Belly Physics on."},
    {"physics.belly_soft", "Higher: slower and softer."},
    {"physics.belly_rest", "Higher: it swings on for longer."},
    {"stats.weight", "The weight the pause menu shows, in pounds. 0: the game's own number."},
};

const char* range_tip(std::string_view key) {
    const auto found = std::find_if(std::begin(kRangeTips), std::end(kRangeTips),
                                    [key](const RangeTip& entry) { return key == entry.key; });
    return found != std::end(kRangeTips) ? found->tip : "";
}

// The teardown waits for the editor's lock as long as for a hook to drain.
constexpr std::chrono::milliseconds kTeardownWait{2000};

// Made when the pages are first built; a start after a shutdown goes on with it.
std::optional<BodyShapesEditor> g_editor;

BodyShapesEditor& editor() {
    return *g_editor;
}

// Rows name their place in the editor's lists through their callback context.
void* context_of(std::size_t index) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(index));
}

std::size_t index_of(void* context) {
    return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(context));
}

void on_int_slider(void* context, std::int32_t value) {
    shielded([&] { editor().slider_changed(index_of(context), static_cast<float>(value)); });
}

void on_float_slider(void* context, float value) {
    shielded([&] { editor().slider_changed(index_of(context), value); });
}

void on_load_default(void* context) {
    shielded([&] { editor().load_default(index_of(context)); });
}

void on_undo_changes(void*) {
    shielded([] { editor().undo_changes(); });
}

void body_shown_text(char* buffer, unsigned capacity) {
    editor().write_body_shown(buffer, capacity);
}

struct SliderSetup {
    const char* key;
    const char* label;
    const char* tip;
    float min, max, step;
    const char* format;
    bool integer;
};

// The rows a rebuild added, for the editor to take once they are in: a
// slider's callback context is its index in the list, and so is a button's.
struct BuiltRows {
    std::vector<EditorSliderRow> sliders;
    std::vector<ReadyMadeBody> ready_made;
};

void add_slider(PageId page, const SliderSetup& slider, BuiltRows& built) {
    void* const context = context_of(built.sliders.size());
    const RowId row =
        slider.integer
            ? host::add_int_slider(page, slider.label, slider.tip, 0, static_cast<int>(slider.min),
                                   static_cast<int>(slider.max), static_cast<int>(slider.step),
                                   slider.format, on_int_slider, context)
            : host::add_float_slider(page, slider.label, slider.tip, 0, slider.min, slider.max,
                                     slider.step, slider.format, on_float_slider, context);
    built.sliders.push_back({slider.key, row, slider.integer});
}

void add_body_sliders(Character character, BuiltRows& built) {
    for (const SliderRow& row : slider_rows()) {
        if (!has_control(character, row.first))
            continue;
        const char* tip = row.kind == SliderKind::muscle
                              ? "On top of the muscle the character has now. 0: none added."
                              : "0: the character's own size.";
        add_slider(g_pages.groups[row.group],
                   {row.key, row.label, tip, static_cast<float>(lowest_body_value(character, row)),
                    kHighestBodyValue, 1, "%d%%", true},
                   built);
    }
}

void add_range_sliders(BuiltRows& built) {
    for (const RangeRow& row : range_rows())
        add_slider(g_pages.groups[row.group],
                   {row.key, row.label, range_tip(row.key), row.page_min, row.page_max,
                    row.page_step, row.page_format, row.integer_slider},
                   built);
}

void add_ready_made_buttons(Character character, BuiltRows& built) {
    const PageId page = g_pages.load_default;
    host::add_text_row(page, "Body Shown",
                       "Loading one replaces every slider. Undo Changes takes it back.",
                       text_row<body_shown_text>);
    built.ready_made = list_ready_made_bodies(character, editor().data_folder());
    for (std::size_t index = 0; index < built.ready_made.size(); ++index)
        host::add_button(page, built.ready_made[index].name.c_str(), "Makes this the body at Max.",
                         on_load_default, context_of(index));
}

// The group pages and Load a Default with the character's rows; empty for none.
// Host calls only: the editor's lock is not held.
BuiltRows rebuild_rows(Character character) {
    for (PageId page : g_pages.groups)
        host::clear_page(page);
    host::clear_page(g_pages.load_default);
    BuiltRows built;
    if (character == Character::none)
        return built;
    for (PageId page : g_pages.groups)
        host::add_text_row(page, "Body Shown",
                           "The body you are changing. It is saved when you go back.",
                           text_row<body_shown_text>);
    add_body_sliders(character, built);
    add_range_sliders(built);
    add_ready_made_buttons(character, built);
    return built;
}

// The editor's side under its lock, the host's after it: a host that holds
// its menu lock while it calls the rows, and takes it again in its
// operations, never waits on the editor while the editor waits on it.
void follow_character(Character character) {
    bool usable = false;
    {
        const BodyShapesEditor::Hold hold(editor());
        if (editor().character() == character)
            return;
        editor().close();
        editor().set_character(character);
        // The old rows' contexts name nothing from here on.
        editor().take_rows({}, {});
        usable = character != Character::none && max_body_of(character)->loaded;
    }
    BuiltRows built = rebuild_rows(character);
    for (RowId row : g_pages.switchable)
        host::set_row_enabled(row, usable);
    editor().take_rows(std::move(built.sliders), std::move(built.ready_made));
}

} // namespace

void build_body_shapes_pages(PageId main_page, StageModel& stages, Switches& switches,
                             const std::string& data_folder) {
    if (!g_editor)
        g_editor.emplace(stages, switches, data_folder);
    g_pages.editor = host::create_page("Ampleform Body Shapes");
    g_pages.load_default = host::create_page("Load a Default");
    for (int group = 0; group < kGroupCount; ++group)
        g_pages.groups[group] = host::create_page(group_title(group));

    const PageId page = g_pages.editor;
    host::add_text_row(page, "Body Shown",
                       "While you are here, the character you play has the body at Max, whatever "
                       "the stage. It is saved when you go back.",
                       text_row<body_shown_text>);
    g_pages.switchable[0] = host::add_page_link(
        page, "Load a Default", "Start from one of the ready-made bodies.", g_pages.load_default);
    g_pages.switchable[1] =
        host::add_button(page, "Undo Changes",
                         "Back to how this body was when you opened this page.", on_undo_changes);
    for (int group = 0; group < kGroupCount; ++group)
        g_pages.switchable[2 + group] =
            host::add_page_link(page, group_title(group), "", g_pages.groups[group]);

    host::add_page_link(main_page, "Body Shapes",
                        "Make the body at Max yourself. The stages below grow evenly towards it.",
                        g_pages.editor);
}

void body_shapes_tick(Character played, double clock) {
    editor().set_clock(clock);
    follow_character(played);
    // The host is asked before the editor's lock is taken.
    if (editor().open())
        editor().close_when_unseen(host::get_menu_state());
    editor().save_when_due();
}

bool close_editor() {
    return editor().close_within(kTeardownWait);
}

void reload_body_shapes(const std::string& data_folder, Switches& switches) {
    const BodyShapesEditor::Hold hold(editor());
    editor().close();
    load_bodies(data_folder, switches, editor().log_later());
    editor().set_character(kPagesNotBuilt);
}

} // namespace ampleform
