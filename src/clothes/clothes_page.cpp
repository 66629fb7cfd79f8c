/*
 * Garment sliders work through the store and the change counter, not directly on the fit. A host
 * callback finds its slot from its context, looks up the garment worn there, puts the value in the
 * store under the garment's key and raises the counter. The follow-up on the tick's thread
 * compares that counter and the worn garments with what it last showed, moves the rows to match
 * and times the file write. The two threads share the worn garments under a mutex, and
 * add_clothes_page has to run before the follow-up does anything.
 */
#include "clothes/clothes_page.h"

#include "base/host.h"
#include "base/shielded.h"
#include "base/text_row.h"
#include "clothes/garment_key.h"
#include "clothes/garments_file.h"
#include "shapes/rows_refresh.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace ampleform {
namespace {

// The changes a write of garments.ini waits to stop for.
constexpr double kWriteDelay = 2.0;
// A slider moved by less than this from the value it shows changes nothing.
constexpr float kSliderSlack = 0.01f;

// The upper limit isn't kept here: it comes from field_limit when the row is added.
struct SliderRow {
    GarmentField field;
    PerSlot<const char*> labels; // none for a slot without the slider
    const char* tip;
    const char* format;
    float step;
};

// Sizes that take in show with a minus, sizes that add with a plus.
constexpr const char* kInFormat = "-%.0f%%";
constexpr const char* kOutFormat = "+%.1f%%";

// In the order they stand on the page; each runs from 0 to its field's limit.
constexpr SliderRow kSliderRows[] = {
    {GarmentField::under,
     {{"Belly Under Top", "Belly Under Bottoms", nullptr}},
     "While this is worn, the belly's skin goes in by this much of what the stage added; the "
     "garment stays as it is. For clothes that cover the belly.",
     kInFormat,
     1},
    {GarmentField::chest,
     {{"Chest Under Top", nullptr, "Chest Under Bra"}},
     "The same for the breasts: their skin goes in while this is worn. Bras hang on it in part "
     "and go in a little too.",
     kInFormat,
     1},
    {GarmentField::butt,
     {{"Butt Under Top", "Butt Under Bottoms", nullptr}},
     "The same for the butt: its skin goes in while this is worn.",
     kInFormat,
     1},
    {GarmentField::hips,
     {{"Top Hips", "Bottoms Hips", nullptr}},
     "The garment itself smaller at the hips and butt: many dresses and pants puff out there at "
     "high stages.",
     kInFormat,
     1},
    {GarmentField::love,
     {{"Love Handles With Top", "Love Handles With Bottoms", nullptr}},
     "While this is worn, the stage's love handles (body.love_handles) are this much smaller, on "
     "her and on the garment.",
     kInFormat,
     5},
    {GarmentField::arms,
     {{"Arms Under Top", nullptr, nullptr}},
     "The same for the upper arms: their skin goes in below the sleeves while this is worn.",
     kInFormat,
     1},
    {GarmentField::size,
     {{"Top Size", "Bottoms Size", "Bra Size"}},
     "This garment's shape is this much larger than the body's, all over.",
     kOutFormat,
     0.5f},
    {GarmentField::belly,
     {{"Top Belly", "Bottoms Belly", nullptr}},
     "More of it at the front of the waist only, on top of the size.",
     kOutFormat,
     0.5f},
};

constexpr PerSlot<const char*> kHeadings = {{"Top, Dress or Skirt", "Bottoms", "Bra"}};
constexpr PerSlot<const char*> kGarmentRowLabels = {{"Top", "Bottoms", "Bra"}};
constexpr const char* kGarmentRowTip =
    "The garment (its model's name), and what it shares its bones with: garments worn over each "
    "other get the largest size any of them has.";

// The same slider ids are held twice: in the list to switch the whole slot on or off, and by field
// to move one slider to its value. A field without a label for the slot stays empty.
struct SlotRows {
    std::vector<RowId> all; // heading, garment text and sliders, in page order
    std::array<std::optional<RowId>, kGarmentFieldCount> sliders; // by field
};

// What the follow-up last put on a slot's rows.
struct SlotShown {
    bool usable = false; // the rows are added unusable: nothing is worn yet
    // The garment and the counter the sliders were last set for; they are set again when either
    // differs.
    std::string garment;
    int change_count = 0;
};

struct ClothesPage {
    GarmentStore* store = nullptr;
    Switches* switches = nullptr;
    PerSlot<SlotRows> rows;
    PerSlot<SlotShown> shown;
    // The timed write of garments.ini.
    int write_count_seen = 0;
    // The earliest clock time for the next write; each new count moves it on.
    double write_time = 0;
};

ClothesPage g_page;

// What the played character wears, from the fit pass on the tick's thread,
// read by the rows' callbacks on the host's.
std::mutex g_worn_mutex;
WornGarments g_worn;

// Gives a copy, so the lock is already released when the caller goes on to the host or the store.
WornGarments worn_now() {
    const std::lock_guard lock(g_worn_mutex);
    return g_worn;
}

std::string garment_in(GarmentSlot slot) {
    const std::lock_guard lock(g_worn_mutex);
    return g_worn.garment[slot];
}

// The context is the slot's index cast to a pointer, not an address. Index 0 gives a null context,
// so slot_of must accept null and checks only the range.
void* context_of(GarmentSlot slot) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(row_of(slot)));
}

std::optional<GarmentSlot> slot_of(void* context) {
    const auto row = reinterpret_cast<std::uintptr_t>(context);
    if (row >= kGarmentSlotCount)
        return std::nullopt;
    return kGarmentSlots[row];
}

// Nothing is stored while the follow-up is moving the rows, for a value that isn't finite, or with
// no garment known in the slot.
void set_garment_value(GarmentSlot slot, float value, GarmentField field) {
    if (rows_refreshing() || !std::isfinite(value))
        return;
    const std::string garment = garment_in(slot);
    if (garment.empty())
        return;
    GarmentStore& store = *g_page.store;
    // With 10 stored, 10.005 is dropped and 10.5 goes on. A dropped value leaves the counter
    // alone, so it doesn't put off the write.
    if (std::fabs(store.settings_of_garment(garment)[field] - value) <= kSliderSlack)
        return;
    // Stored before the counter is raised: a follow-up that saw the new count first would set the
    // slider to the old value and remember that count as shown.
    store.set_value(garment_key_of(garment), field, value);
    g_page.switches->note_change();
}

// The context has room for the slot only, so the field is fixed at compile time, with one callback
// for each field.
template <GarmentField Field>
void on_slider(void* context, float value) {
    shielded([&] {
        if (const std::optional<GarmentSlot> slot = slot_of(context))
            set_garment_value(*slot, value, Field);
    });
}

template <std::size_t... Rows>
constexpr std::array<FloatSliderCallback, kGarmentFieldCount>
slider_callbacks(std::index_sequence<Rows...>) {
    return {on_slider<kGarmentFields[Rows]>...};
}

// Indexed by row_of(field), in the order of kGarmentFields rather than that of the rows on the
// page.
constexpr std::array<FloatSliderCallback, kGarmentFieldCount> kSliderCallbacks =
    slider_callbacks(std::make_index_sequence<kGarmentFieldCount>());

// The sliders aren't touched here; the raised counter makes the next follow-up set them to what
// the store then gives.
void back_to_defaults() {
    const WornGarments worn = worn_now();
    for (const GarmentSlot slot : kGarmentSlots)
        if (!worn.garment[slot].empty())
            g_page.store->forget(garment_key_of(worn.garment[slot]));
    g_page.switches->note_change();
}

void on_back_to_defaults(void*) {
    shielded(back_to_defaults);
}

void garment_row_text(GarmentSlot slot, char* buffer, unsigned capacity) {
    const WornGarments worn = worn_now();
    const std::string& garment = worn.garment[slot];
    if (garment.empty()) {
        write_row_text(buffer, capacity, "%s", "not known");
        return;
    }
    const std::string key(garment_key_of(garment));
    const std::string& also_worn = worn.also_worn[slot];
    // Reads as the key alone, or as "key with others" when something shares its bones.
    write_row_text(buffer, capacity, "%s%s%s", key.c_str(), also_worn.empty() ? "" : " with ",
                   also_worn.c_str());
}

void on_garment_row(void* context, char* buffer, std::uint32_t capacity) {
    if (buffer == nullptr || capacity == 0)
        return;
    shielded([&] {
        if (const std::optional<GarmentSlot> slot = slot_of(context))
            garment_row_text(*slot, buffer, capacity);
    });
}

void add_slot_rows(PageId page, GarmentSlot slot) {
    SlotRows& rows = g_page.rows[slot];
    rows = {};
    rows.all.push_back(host::add_heading(page, kHeadings[slot]));
    rows.all.push_back(host::add_text_row(page, kGarmentRowLabels[slot], kGarmentRowTip,
                                          on_garment_row, context_of(slot)));
    for (const SliderRow& slider : kSliderRows) {
        if (slider.labels[slot] == nullptr)
            continue;
        const RowId row = host::add_float_slider(
            page, slider.labels[slot], slider.tip, 0, 0, field_limit(slider.field), slider.step,
            slider.format, kSliderCallbacks[row_of(slider.field)], context_of(slot));
        rows.sliders[row_of(slider.field)] = row;
        rows.all.push_back(row);
    }
    // Has to agree with the initial SlotShown::usable: follow_slot calls the host only when that
    // changes, so rows left enabled here would stay so with nothing worn.
    for (const RowId row : rows.all)
        host::set_row_enabled(row, false);
}

// A one-piece garment is worn as top and bottoms: only its top rows show.
bool slot_usable(const WornGarments& worn, GarmentSlot slot) {
    const std::string& garment = worn.garment[slot];
    if (!worn.present[slot] || garment.empty())
        return false;
    // Keys are compared, not names, since the key picks the store's entry: two slots with one key
    // would both edit the same sizes.
    return slot != GarmentSlot::bottoms ||
           garment_key_of(garment) != garment_key_of(worn.garment[GarmentSlot::top]);
}

void follow_slot(const WornGarments& worn, GarmentSlot slot, int change_count) {
    const SlotRows& rows = g_page.rows[slot];
    SlotShown& shown = g_page.shown[slot];
    const bool usable = slot_usable(worn, slot);
    if (usable != shown.usable) {
        shown.usable = usable;
        for (const RowId row : rows.all)
            host::set_row_enabled(row, usable);
    }
    // An unusable slot keeps what it last showed, so the same garment put on again at the same
    // count finds its sliders already right.
    if (!usable || (worn.garment[slot] == shown.garment && change_count == shown.change_count))
        return;
    shown.garment = worn.garment[slot];
    shown.change_count = change_count;
    const GarmentSettings settings = g_page.store->settings_of_garment(shown.garment);
    for (const GarmentField field : kGarmentFields)
        if (const std::optional<RowId> row = rows.sliders[row_of(field)])
            host::set_float_value(*row, settings[field]);
}

// Changes seen at 10.0 and 11.5 are written at 13.5 at the earliest. A raised count alone writes
// nothing; the store must report a change too.
void write_when_due(double clock, int change_count, const std::string& data_folder) {
    if (change_count != g_page.write_count_seen) {
        g_page.write_count_seen = change_count;
        g_page.write_time = clock + kWriteDelay;
    }
    if (g_page.store->changed() && clock >= g_page.write_time) {
        write_garments_file(data_folder, *g_page.store);
        // If the store still reports a change after this, the next try comes two seconds later,
        // not on the next frame.
        g_page.write_time = clock + kWriteDelay;
    }
}

} // namespace

void add_clothes_page(PageId main_page, GarmentStore& store, Switches& switches) {
    g_page = {};
    // Only pointers are kept, so the store and the switches must outlive the page's use.
    g_page.store = &store;
    g_page.switches = &switches;
    // Counts raised before the page was added don't start the delay.
    g_page.write_count_seen = switches.change_counter.load();
    show_no_garments();

    const PageId page = host::create_page("Ampleform Clothes");
    host::add_page_link(main_page, "Clothes Now Worn",
                        "A size for each garment, remembered for it.", page);
    for (const GarmentSlot slot : kGarmentSlots)
        add_slot_rows(page, slot);
    host::add_button(page, "Back to Defaults", "Forgets the sizes of what is worn now.",
                     on_back_to_defaults);
}

void show_garments(const WornGarments& worn) {
    const std::lock_guard lock(g_worn_mutex);
    g_worn = worn;
}

void show_no_garments() {
    show_garments({});
}

void clothes_page_follow_up(double clock, const std::string& data_folder) {
    if (g_page.store == nullptr)
        return;
    // One copy serves all slots, so the one-piece check compares a top and bottoms from the same
    // moment.
    const WornGarments worn = worn_now();
    const int change_count = g_page.switches->change_counter.load();
    {
        // Lives only while the rows are moved, so that set_garment_value turns away callbacks from
        // these moves and doesn't take them for the player's.
        const RowsRefresh refresh;
        for (const GarmentSlot slot : kGarmentSlots)
            follow_slot(worn, slot, change_count);
    }
    write_when_due(clock, change_count, data_folder);
}

} // namespace ampleform
