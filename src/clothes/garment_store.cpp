/*
 * Guards the garment book and its changed flag with one mutex, which every method here takes and
 * holds while it touches them. Lookups hand back copies, so no reference into the maps outlives
 * the lock. A save runs through take_for_write, which lowers the flag, and mark_changed, which
 * raises it again after a failure. The mutex is not recursive, so a method that holds it must not
 * call another method of the store.
 */
#include "clothes/garment_store.h"

#include "clothes/garment_key.h"

#include <utility>

namespace ampleform {

GarmentSettings GarmentStore::settings_of_garment(std::string_view model_name) const {
    GarmentSettings settings = built_in_settings(type_word_of(model_name));
    const std::lock_guard lock(mutex_);
    const auto found = book_.garments.find(garment_key_of(model_name));
    if (found == book_.garments.end())
        return settings;
    // A stored 0 counts as given and replaces the built-in size; a negative value such as kNotSet
    // leaves the built-in one standing.
    for (const GarmentField field : kGarmentFields)
        if (found->second[field] >= 0)
            settings[field] = found->second[field];
    return settings;
}

std::optional<GarmentSettings> GarmentStore::entry(std::string_view garment_key) const {
    const std::lock_guard lock(mutex_);
    const auto found = book_.garments.find(garment_key);
    if (found == book_.garments.end())
        return std::nullopt;
    return found->second;
}

void GarmentStore::set_value(std::string_view garment_key, GarmentField field, float value) {
    const std::lock_guard lock(mutex_);
    auto found = book_.garments.find(garment_key);
    if (found == book_.garments.end())
        found = book_.garments.emplace(std::string(garment_key), GarmentSettings{}).first;
    // Clamping lifts negatives to 0, so passing kNotSet here stores 0 and does not bring the
    // built-in size back; forget does that, for all eight fields at once.
    found->second[field] = clamp_to_field(field, value);
    changed_ = true;
}

bool GarmentStore::forget(std::string_view garment_key) {
    const std::lock_guard lock(mutex_);
    const auto found = book_.garments.find(garment_key);
    if (found == book_.garments.end())
        return false;
    book_.garments.erase(found);
    changed_ = true;
    return true;
}

std::optional<std::string> GarmentStore::seen_model(std::uint32_t item) const {
    const std::lock_guard lock(mutex_);
    const auto found = book_.seen_items.find(item);
    if (found == book_.seen_items.end())
        return std::nullopt;
    return found->second;
}

bool GarmentStore::learn_item(std::uint32_t item, std::string_view model_name) {
    const std::lock_guard lock(mutex_);
    // try_emplace leaves a known item's model as it is, so the old name can still be compared
    // below. Seeing the same pair again leaves the flag alone.
    const auto [found, added] = book_.seen_items.try_emplace(item, model_name);
    if (!added) {
        if (found->second == model_name)
            return false;
        found->second = model_name;
    }
    changed_ = true;
    return true;
}

bool GarmentStore::changed() const {
    const std::lock_guard lock(mutex_);
    return changed_;
}

void GarmentStore::mark_changed() {
    const std::lock_guard lock(mutex_);
    changed_ = true;
}

GarmentBook GarmentStore::take_for_write() {
    const std::lock_guard lock(mutex_);
    // Flag and copy share one lock: a change from another thread is either in the copy or raises
    // the flag afterwards.
    changed_ = false;
    return book_;
}

void GarmentStore::replace_with(GarmentBook read) {
    const std::lock_guard lock(mutex_);
    book_.garments = std::move(read.garments);
    for (auto& [item, model] : read.seen_items)
        book_.seen_items[item] = std::move(model);
    changed_ = false;
}

GarmentBook GarmentStore::copy() const {
    const std::lock_guard lock(mutex_);
    return book_;
}

} // namespace ampleform
