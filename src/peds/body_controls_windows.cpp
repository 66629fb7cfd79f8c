/*
 * Walks the game's memory from a ped to its body control block, copies slider controls out of that
 * block, and sets one through the game's own setter. find_body_block turns the ped's key into an
 * entity, and body_block_of_entity goes on through two components and a slot table to the block
 * that the readers and set_control take. Memory is read through guarded helpers, so a failed step
 * on the way ends in 0 or false. read_numbered_controls gathers values under each control's slider
 * number, and read_controls turns them into a map in id order.
 */
#include "peds/body_controls.h"

#include "game/binding.h"
#include "game/guarded_call.h"
#include "game/guarded_memory.h"
#include "game/layout.h"
#include "game/natives.h"
#include "game/offsets.h"
#include "peds/body_table.h"
#include "peds/setter_hook.h"
#include "shapes/slider_catalogue.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <initializer_list>
#include <span>
#include <utility>

namespace ampleform {
namespace {

// Bounds the scan when the count field holds nonsense: a count of 50000 is accepted, 50001 refuses
// the block.
constexpr std::uint32_t kMaxControlEntries = 50000;

// The slider table's controls in ascending id order.
std::span<const SliderControl* const> slider_controls_by_id() {
    // Built on the first call and kept for the program's life, so the returned span stays valid.
    static const auto order = [] {
        std::array<const SliderControl*, kMostSliderControls> controls{};
        std::bitset<kMostSliderControls> taken;
        std::size_t count = 0;
        for (const SliderRow& row : slider_rows())
            for (const ControlId id : {row.first, row.second})
                if (const SliderControl* control = slider_control(id);
                    control != nullptr && !taken.test(control->index)) {
                    taken.set(control->index);
                    controls[count++] = control;
                }
        // Only the filled part is sorted: the comparison dereferences its arguments, and places
        // past count are null.
        std::sort(controls.begin(), controls.begin() + static_cast<std::ptrdiff_t>(count),
                  [](const SliderControl* a, const SliderControl* b) { return a->id < b->id; });
        return std::pair{controls, count};
    }();
    return {order.first.data(), order.second};
}

// The object's component of type t, or 0.
std::uintptr_t component(std::uintptr_t object, std::uint8_t type) {
    const std::uintptr_t slots = object + kComponentSlotsField + kSlotsPerComponentType * type;
    for (std::size_t i = 0; i < kSlotsPerComponentType; ++i) {
        std::uint8_t slot = 0;
        if (!read_value(slots + i, slot))
            return 0;
        // The first slot in use decides: if its pointer can't be read the result is 0, and later
        // slots aren't tried.
        if (slot == kEmptyComponentSlot)
            continue;
        const std::uintptr_t pointer = object + kComponentPointersField + sizeof pointer * slot;
        std::uintptr_t found = 0;
        return read_pointer(pointer, found) ? found : 0;
    }
    return 0;
}

// Packs the setter's arguments behind the single pointer that call_setter receives.
struct SetterCall {
    SetterRoutine routine;
    std::uintptr_t block;
    ControlId id;
    float value;
};

// Owns nothing: a fault skips its frame.
void call_setter(void* data) {
    auto* call = static_cast<SetterCall*>(data);
    call->routine(call->block, call->id, call->value, 0);
}

} // namespace

std::uintptr_t find_body_block(std::uintptr_t ped) {
    std::uint32_t entity_value = 0;
    if (!read_value(ped + kPedEntityKeyField, entity_value) || entity_value == 0)
        return 0;
    return body_block_of_entity(entity_lookup(entity_value));
}

std::uintptr_t body_block_of_entity(std::uintptr_t entity) {
    if (entity <= kLowestPointer)
        return 0;
    std::uint8_t type1 = 0, type2 = 0, block_type = 0;
    if (!read_value(game_address(kComponentType1), type1) ||
        !read_value(game_address(kComponentType2), type2) ||
        !read_value(game_address(kBlockSlot), block_type))
        return 0;

    const std::uintptr_t first = component(entity, type1);
    std::uintptr_t owner = 0;
    if (first == 0 || !read_pointer(first + kFirstComponentObjectField, owner))
        return 0;
    const std::uintptr_t second = component(owner, type2);
    std::uintptr_t table = 0;
    if (second == 0 || !read_pointer(second + kSecondComponentBlockTableField, table))
        return 0;
    std::uint8_t slot = 0;
    // The marker has to be caught here, or it would be used as an index into the block pointers.
    if (!read_value(table + kBlockTableSlotsField + block_type, slot) || slot == kNoBlockSlot)
        return 0;
    std::uintptr_t block = 0;
    return read_pointer(table + kBlockTablePointersField + sizeof block * slot, block) ? block : 0;
}

bool read_numbered_controls(std::uintptr_t block, NumberedControls& controls) {
    // Only held is cleared, so after a false return, or for an unset bit, the other arrays may
    // carry leftovers: test held first.
    controls.held.reset();
    std::uintptr_t table = 0, array = 0;
    std::uint32_t count = 0;
    if (!read_pointer(block + kBlockControlTableField, table) ||
        !read_value(block + kBlockControlCountField, count) || count < 1 ||
        count > kMaxControlEntries || !read_pointer(block + kBlockValueArrayField, array))
        return false;
    // A control the table lists twice has the value of its last entry.
    for (std::uint32_t i = 0; i < count; ++i) {
        ControlEntry entry;
        // An unreadable entry ends the scan but keeps what was gathered before it.
        if (!safe_read(table + sizeof entry * i, &entry, sizeof entry))
            break;
        const SliderControl* control = slider_control(entry.id);
        if (entry.tag != kFloatControlTag || control == nullptr)
            continue;
        const std::uintptr_t at = array + sizeof(float) * entry.value_index;
        float value = 0;
        // NaN and infinities are dropped here, since they would defeat the tolerance comparisons
        // made on these values later.
        if (read_value(at, value) && std::isfinite(value)) {
            controls.ids[control->index] = control->id;
            controls.values[control->index] = value;
            controls.addresses[control->index] = at;
            controls.held.set(control->index);
        }
    }
    return controls.held.any();
}

bool read_controls(std::uintptr_t block, ControlValues& values) {
    // The map is filled again in id order with the entries it has.
    NumberedControls controls;
    const bool any = read_numbered_controls(block, controls);
    ControlRefill refill(values);
    for (const SliderControl* control : slider_controls_by_id())
        if (controls.held.test(control->index))
            refill.put(control->id, controls.values[control->index]);
    return any;
}

bool set_control(std::uintptr_t block, ControlId id, float value) {
    SetterCall call{setter_routine(), block, id, value};
    // Lives until the function returns, so its scope covers the guarded setter call.
    const OwnSetterCall own;
    return run_guarded(call_setter, &call, true);
}

const ControlSetter& game_control_setter() {
    static const ControlSetter setter = set_control;
    return setter;
}

} // namespace ampleform
