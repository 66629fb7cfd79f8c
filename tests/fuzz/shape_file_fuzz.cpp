// Feeds arbitrary text to the shape file reader for the character the first
// byte names: it takes only the settings of the catalogue, each finite and
// within its limits, and once written and read again the body holds the same
// settings with the same values up to the six significant digits the file
// keeps. The file written for one character holds no line of the other's.
#include "base/character.h"
#include "shapes/base_body.h"
#include "shapes/shape_file.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using ampleform::BodyShape;

struct Limits {
    float low;
    float high;
    bool takes_marker;
};
using LimitTable = std::map<std::string, Limits>;

// Each setting the reader may take, with the limits it keeps for the character.
LimitTable limit_table(ampleform::Character character) {
    LimitTable table;
    for (const ampleform::SliderRow& row : ampleform::slider_rows())
        table[row.key] = {static_cast<float>(ampleform::lowest_body_value(character, row)),
                          static_cast<float>(ampleform::kHighestBodyValue), false};
    for (const ampleform::RangeRow& row : ampleform::range_rows())
        table[row.key] = {row.file_min, row.file_max,
                          row.default_value == ampleform::kNeverPushedMarker};
    return table;
}

bool taken_within_limits(const LimitTable& table, const BodyShape& shape) {
    for (const auto& [key, value] : shape) {
        const auto limits = table.find(key);
        if (limits == table.end() || !std::isfinite(value))
            return false;
        const bool marker = limits->second.takes_marker && value == ampleform::kNeverPushedMarker;
        if (!marker && (value < limits->second.low || value > limits->second.high))
            return false;
    }
    return true;
}

// "%g" keeps six significant digits.
bool same_to_six_digits(const BodyShape& a, const BodyShape& b) {
    if (a.size() != b.size())
        return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
        if (x->first != y->first ||
            std::fabs(x->second - y->second) > 5e-6f * std::fmax(1.0f, std::fabs(x->second)))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const ampleform::Character character =
        ampleform::kCharacters[data[0] % ampleform::kCharacterCount];
    const ampleform::Character other = character == ampleform::Character::jason
                                           ? ampleform::Character::lucia
                                           : ampleform::Character::jason;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string name;
    const ampleform::LoadedBody taken = ampleform::load_body_text(input, character, &name);
    static const ampleform::PerCharacter<LimitTable> tables = {
        {limit_table(ampleform::Character::jason), limit_table(ampleform::Character::lucia)}};
    if (taken.ok == taken.shape.empty() || !taken_within_limits(tables[character], taken.shape))
        std::abort();
    const std::string text = ampleform::write_body_file(character, taken.shape);
    const ampleform::LoadedBody back = ampleform::load_body_text(text, character);
    const std::string other_word = std::string(ampleform::character_word(other)) + ".";
    if (!same_to_six_digits(back.shape, taken.shape) ||
        text.find("\n" + other_word) != std::string::npos)
        std::abort();
    return 0;
}
