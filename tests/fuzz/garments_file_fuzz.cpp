// Feeds arbitrary file contents to the garments.ini reader, in memory. Every
// value it keeps must lie within its field's limits, every garment and item
// a line names must be kept, and what is written back must read back as the
// same garments and items, and write the same bytes again.
#include "clothes/garments_file.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace ampleform;

void require(bool holds) {
    if (!holds)
        std::abort();
}

bool names_a_garment(std::string_view key) {
    for (const GarmentField field : kGarmentFields) {
        const std::string_view name = field_key(field);
        if (key.size() > name.size() && key.starts_with(name) && key[name.size()] == '.')
            return true;
    }
    return false;
}

void check_kept(const SettingsMap& settings, const GarmentBook& book) {
    for (const auto& line : settings) {
        const std::string& key = line.first;
        if (key.starts_with("item."))
            require(book.seen_items.contains(parse_hex32(key.substr(5))));
        else if (names_a_garment(key))
            require(book.garments.contains(key.substr(key.find('.') + 1)));
    }
    for (const auto& [garment, settings_of] : book.garments) {
        bool any_given = false;
        for (const GarmentField field : kGarmentFields) {
            const float value = settings_of[field];
            if (value == kNotSet)
                continue;
            any_given = true;
            require(std::isfinite(value) && !std::signbit(value) && value <= field_limit(field));
        }
        require(any_given);
    }
}

// The file keeps six significant digits of each value.
bool close_enough(const GarmentSettings& read, const GarmentSettings& written) {
    for (const GarmentField field : kGarmentFields) {
        const float a = read[field];
        const float b = written[field];
        if ((a == kNotSet) != (b == kNotSet) || std::fabs(a - b) > 1e-5f * std::fmax(1.0f, a))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const SettingsMap settings = parse_settings_text(bytes);
    const GarmentBook book = garments_from_settings(settings);
    check_kept(settings, book);

    const std::string text = garments_file_text(book);
    const GarmentBook again = garments_from_settings(parse_settings_text(text));
    require(again.seen_items == book.seen_items && again.garments.size() == book.garments.size());
    for (const auto& [garment, settings_of] : book.garments)
        require(close_enough(settings_of, again.garments.at(garment)));
    require(garments_file_text(again) == text);
    return 0;
}
