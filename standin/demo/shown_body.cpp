/*
 * Reads a fixed set of body controls out of the game and words their ids and values for printing.
 * Both readers walk kShown and leave out a control they find no value for, which value_text then
 * words differently from a zero.
 */
#include "shown_body.h"

#include "shapes/slider_catalogue.h"

#include <array>
#include <cstdio>

namespace standin::demo {
namespace {

constexpr std::array<std::uint32_t, 5> kShown = {0xEFC858C0, 0x0978BF99, 0x525A6395, 0x334633C1,
                                                 0xF8CA1901};

} // namespace

std::span<const std::uint32_t> shown_controls() {
    return kShown;
}

std::string slider_label(std::uint32_t id) {
    const ampleform::SliderRow* row = ampleform::slider_of_control(id);
    return row != nullptr ? row->label : "no slider's";
}

std::string control_hex(std::uint32_t id) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(id));
    return hex;
}

std::string control_name(std::uint32_t id) {
    return slider_label(id) + ' ' + control_hex(id);
}

std::string value_text(const BodyValues& values, std::uint32_t id) {
    const auto value = values.find(id);
    if (value == values.end()) {
        return "none";
    }
    char text[24];
    // Rounding hides small differences: 0.1231 and 0.1234 both give "0.123".
    std::snprintf(text, sizeof text, "%.3f", value->second);
    return text;
}

BodyValues body_now(const Game& game, PedId ped) {
    BodyValues values;
    for (const std::uint32_t id : kShown) {
        // This tests whether there is a value, not whether it is nonzero, so a control at 0 is
        // kept.
        if (const auto value = game.ped_body_value(ped, id)) {
            values[id] = *value;
        }
    }
    return values;
}

BodyValues body_of_game(const Game& game, PedId ped) {
    BodyValues values;
    const std::map<std::uint32_t, float> own = game.own_body_values(ped);
    for (const std::uint32_t id : kShown) {
        // own may hold other controls too; only the shown ones are copied.
        if (const auto found = own.find(id); found != own.end()) {
            values[id] = found->second;
        }
    }
    return values;
}

} // namespace standin::demo
