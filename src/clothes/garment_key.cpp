/*
 * Model names are cut down to the parts that garments are told apart by, without copying.
 * type_word_of works on the result of garment_key_of, so a change to the key also changes the type
 * word.
 */
#include "clothes/garment_key.h"

namespace ampleform {
namespace {

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// "_", then "f" or "m", a letter, a digit and "_": the body code, as in "_fb1_".
bool body_code_at(std::string_view name, std::size_t at) {
    return name[at] == '_' && (name[at + 1] == 'f' || name[at + 1] == 'm') &&
           is_letter(name[at + 2]) && is_digit(name[at + 3]) && name[at + 4] == '_';
}

} // namespace

std::string_view garment_key_of(std::string_view model_name) {
    constexpr std::size_t kCodeLength = 5;
    // The strict comparison keeps all five characters in range for body_code_at and asks for at
    // least one more after them. "a_fb1_" therefore counts as having no body code.
    for (std::size_t at = 0; at + kCodeLength < model_name.size(); ++at) {
        if (!body_code_at(model_name, at))
            continue;
        std::size_t end = at + kCodeLength;
        while (end < model_name.size() && (is_letter(model_name[end]) || is_digit(model_name[end])))
            ++end;
        return model_name.substr(0, end);
    }
    return model_name.substr(0, model_name.find('.'));
}

std::string_view type_word_of(std::string_view model_name) {
    const std::string_view key = garment_key_of(model_name);
    const std::size_t last = key.rfind('_');
    if (last == std::string_view::npos || last == 0)
        return key;
    // A "_" at 0 was turned away above, so last - 1 can't wrap around. In "x_y_dress_fb2_003" the
    // two last "_" are at 13 and 9 and the one before at 3, which leaves "dress".
    const std::size_t before_last = key.rfind('_', last - 1);
    if (before_last == std::string_view::npos || before_last == 0)
        return key;
    // Without a "_" in front, npos + 1 starts at 0.
    const std::size_t start = key.rfind('_', before_last - 1) + 1;
    return key.substr(start, before_last - start);
}

} // namespace ampleform
