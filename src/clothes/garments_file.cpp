/*
 * Turns garments.ini into a GarmentBook and back, and carries it between the disk and the store.
 * Reading goes from the settings map through garments_from_settings into replace_with; writing
 * goes from take_for_write through garments_file_text to the disk. Both directions share field_key
 * and the item prefix, so a key changed there changes for reading and writing alike. Notes only
 * report on lines and have no effect on the book.
 */
#include "clothes/garments_file.h"

#include "persist/whole_file.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>

namespace ampleform {
namespace {

constexpr const char* kFileName = "garments.ini";
// Adjacent literals join, so these five pieces make two lines; the comma after "the skin" is what
// parts them, and each line needs its own "#".
constexpr const char* kHeader[] = {
    "# Ampleform: clothes per garment, percent. size, belly: larger than the body. under, chest, "
    "butt, arms: the skin",
    "# smaller below it. hips: the garment smaller there. love: less of the shape's love handles "
    "while worn. Delete a line for the default. While the game runs: Tools > Reload Settings "
    "Files after a change.",
};
constexpr const char* kItemsHeader = "# Items seen and their models.";
constexpr std::string_view kItemPrefix = "item.";

// The field whose key and a "." begin the key; none for any other key.
std::optional<GarmentField> field_of_key(std::string_view key) {
    // The dot must follow the name at once: "size.abc" is a size key, "sizes.abc" is not. The
    // length test comes first so that the index stays inside the key.
    for (const GarmentField field : kGarmentFields) {
        const std::string_view name = field_key(field);
        if (key.size() > name.size() && key.starts_with(name) && key[name.size()] == '.')
            return field;
    }
    return std::nullopt;
}

void append_line(std::string& text, std::string_view line) {
    text += line;
    text += "\r\n";
}

// printf "%08X".
std::string item_text(std::uint32_t item) {
    // Eight digits and the terminating zero, enough for any 32-bit id: 0x2A becomes "0000002A".
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(item));
    return digits;
}

void note_value(ReadNotes& notes, const std::string& key, const std::string& value, float read,
                float kept) {
    // Infinity and NaN are picked out first. NaN compares unequal to everything, so the general
    // branch would report it as an ordinary changed value.
    const NumberFit fit = real_fit(value);
    if (fit == NumberFit::whole && !std::isfinite(read))
        notes.about(key, "not a finite number, taken as " + general_text(kept));
    else
        notes.number(key, fit, kept != read, general_text(kept));
}

// The key of each item id read so far, to tell two spellings of one id apart.
using ItemKeys = std::map<std::uint32_t, std::string>;

// Spellings such as "item.0000002A" and "item.2A" name one id. The first sorts earlier, so the
// model under "item.2A" is the one that stays.
void note_item(ReadNotes& notes, const std::string& key, std::uint32_t item, ItemKeys& keys) {
    const NumberFit fit = hex_fit(key.substr(kItemPrefix.size()));
    if (fit == NumberFit::none)
        notes.about(key, "not a hexadecimal item id, taken as item " + item_text(item));
    else if (fit == NumberFit::text_after)
        notes.about(key, "text after the item id, taken as item " + item_text(item));
    else
        notes.taken(key);
    // The map's order is the keys' order: the later key gives the model.
    if (const auto earlier = keys.find(item); earlier != keys.end())
        notes.given_again(earlier->second, key, "item " + item_text(item));
    // Replaced only after the lookup, so a third spelling is reported against the second.
    keys[item] = key;
}

} // namespace

GarmentBook garments_from_settings(const SettingsMap& settings, ReadNotes* notes) {
    GarmentBook book;
    ItemKeys item_keys;
    for (const auto& [key, value] : settings) {
        if (key.starts_with(kItemPrefix)) {
            const std::uint32_t item = parse_hex32(key.substr(kItemPrefix.size()));
            book.seen_items[item] = value;
            if (notes != nullptr)
                note_item(*notes, key, item, item_keys);
            continue;
        }
        const std::optional<GarmentField> field = field_of_key(key);
        if (!field)
            continue;
        // The 1 skips the dot: "belly.abc" loses 5 + 1 characters and leaves "abc".
        const std::string garment_key = key.substr(std::string_view(field_key(*field)).size() + 1);
        const float read = parse_real(value);
        const float kept = clamp_to_field(*field, read);
        // The first value for a garment creates its entry with everything else at kNotSet. Its
        // other fields come later in the map, since keys sort by field name before garment, and
        // fill the same entry.
        book.garments[garment_key][*field] = kept;
        if (notes != nullptr)
            note_value(*notes, key, value, read, kept);
    }
    return book;
}

std::string garments_file_text(const GarmentBook& book) {
    std::string text;
    for (const char* line : kHeader)
        append_line(text, line);
    for (const auto& [garment_key, settings] : book.garments) {
        for (const GarmentField field : kGarmentFields) {
            // Only values not given are left out. A 0 has to be written, because without its line
            // the built-in size would return at the next read.
            if (settings[field] < 0)
                continue;
            text += field_key(field);
            text += '.';
            text += garment_key;
            text += '=';
            append_line(text, general_text(settings[field]));
        }
    }
    append_line(text, kItemsHeader);
    for (const auto& [item, model] : book.seen_items) {
        text += kItemPrefix;
        text += item_text(item);
        text += '=';
        append_line(text, model);
    }
    return text;
}

void read_garments_file(const std::string& data_folder, GarmentStore& store) {
    store.replace_with(garments_from_settings(read_settings_file(data_folder + kFileName)));
}

void write_garments_file(const std::string& data_folder, GarmentStore& store) {
    // The store is locked only while the copy is taken, not during the disk write, so other
    // threads can go on changing it.
    if (!write_whole_file(data_folder + kFileName, garments_file_text(store.take_for_write())))
        store.mark_changed();
}

} // namespace ampleform
