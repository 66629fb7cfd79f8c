// Every garment's own sizes by garment key, and the worn items learnt with the
// models they belong to: what garments.ini keeps. One store for the process;
// the Clothes page changes it on the host's thread while the tick reads it and
// learns items, so every operation takes its lock.
#pragma once

#include "clothes/garment_settings.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ampleform {

// Garment key -> the values given to it (kNotSet for the others), in key order.
using GarmentEntries = std::map<std::string, GarmentSettings, std::less<>>;
// Worn item id -> the model name of the garment it was seen as.
using SeenItems = std::map<std::uint32_t, std::string>;

// What garments.ini holds.
struct GarmentBook {
    GarmentEntries garments;
    SeenItems seen_items;
    bool operator==(const GarmentBook&) const = default;
};

class GarmentStore {
  public:
    // The built-in sizes for the garment's type word, each replaced by the
    // value its entry gives, where it gives one.
    GarmentSettings settings_of_garment(std::string_view model_name) const;
    // The entry stored under the garment key; none when there is none.
    std::optional<GarmentSettings> entry(std::string_view garment_key) const;

    // Stores the value, brought into the field's limits, in the garment key's
    // entry (made with nothing given when missing) and marks the store changed.
    void set_value(std::string_view garment_key, GarmentField field, float value);
    // Removes the garment key's entry; true, and the store changed, when there was one.
    bool forget(std::string_view garment_key);

    std::optional<std::string> seen_model(std::uint32_t item) const;
    // Notes the item as worn with the model; true, and the store changed, when
    // that added the item or changed its model.
    bool learn_item(std::uint32_t item, std::string_view model_name);

    // The garments-changed flag: set by every change above.
    bool changed() const;
    void mark_changed();
    // A copy for writing garments.ini, clearing the flag first so that a
    // change made while the file is written is not lost; a write that fails
    // marks the store changed again.
    GarmentBook take_for_write();
    // A file read again: every entry becomes the file's, the seen items are
    // kept and those the file has are overwritten, and the flag is cleared.
    void replace_with(GarmentBook read);
    GarmentBook copy() const;

  private:
    mutable std::mutex mutex_;
    GarmentBook book_;
    bool changed_ = false;
};

} // namespace ampleform
