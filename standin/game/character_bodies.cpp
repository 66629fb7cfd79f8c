/*
 * Works out the float controls of a character's body and their values at a fat level.
 * character_body walks kBodyParts, drops what the character lacks and passes the rest through
 * value_at_level, which prefers a value from kFatLevels to the base value. The two tables are tied
 * together by control id alone, and nothing here changes after start-up, so the functions can be
 * called in any order.
 */
#include "character_bodies.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace standin {
namespace {

// A NaN rather than 0, because 0 is a real value of many controls the body does hold. It equals
// nothing, itself included, so test for it with std::isnan.
constexpr float kNone = std::numeric_limits<float>::quiet_NaN(); // not in the body

// The two controls a body part is shaped by (second 0: just one), and each
// character's base values of them.
struct BodyPart {
    std::uint32_t first;
    std::uint32_t second;
    // Speaks for the first control only; the muscle rows have no second one.
    bool muscle;
    // In the order first, second. Where second is 0 the second value must be kNone, or the body
    // would gain a control of id 0.
    std::array<float, 2> jason;
    std::array<float, 2> lucia;
};

constexpr bool kMuscle = true;
constexpr bool kShapeOrFat = false;

// For an id that kFatLevels also lists, the base value only decides whether the character has the
// control; its number is replaced at every level. In those rows Jason's base equals his Low column
// and Lucia's equals her Max. Elsewhere the base is the final value.
constexpr std::array<BodyPart, 36> kBodyParts{{
    {0xFBC18785, 0x47164EB7, kShapeOrFat, {0, 0}, {0.24f, 0}},
    {0xF8CA1901, 0, kMuscle, {0.08f, kNone}, {0, kNone}},
    {0x377B0101, 0x48F90678, kShapeOrFat, {0.7f, 0}, {0, 0}},
    {0xF9BC636E, 0x12B6DD5F, kShapeOrFat, {0, 0}, {0, 0.13f}},
    {0xB3E7142F, 0x36C800C8, kShapeOrFat, {0, 0.05f}, {0, 0}},
    {0x8A7D0C78, 0xB2EFCB7F, kShapeOrFat, {kNone, kNone}, {0, kNone}},
    {0xF9DC7B4C, 0xC7717EDF, kShapeOrFat, {0, 0}, {kNone, kNone}},
    {0xA064C82B, 0x9B89A2B0, kShapeOrFat, {0, 0.1f}, {0, 0}},
    {0xEFC858C0, 0x74A5940E, kShapeOrFat, {0.08f, 0}, {0.4f, 0}},
    {0x860A629A, 0, kMuscle, {0.2f, kNone}, {0, kNone}},
    {0xA1AEDE2A, 0, kShapeOrFat, {0, kNone}, {0, kNone}},
    {0xB0C81E7F, 0x9FFEC641, kShapeOrFat, {0, 0.24f}, {0.3f, 0}},
    {0x3F088CD7, 0, kMuscle, {0, kNone}, {0, kNone}},
    {0x0978BF99, 0x596B89F1, kShapeOrFat, {0, 0}, {0.55f, 0}},
    {0xFC1AAED3, 0, kMuscle, {0, kNone}, {0, kNone}},
    {0x6C83D62B, 0, kShapeOrFat, {kNone, kNone}, {0, kNone}},
    {0xA64A2B22, 0xEE16A69C, kShapeOrFat, {0, 0}, {0, 0}},
    {0xB65F7951, 0x1D70BFC2, kShapeOrFat, {0, 0}, {0.6f, 0}},
    {0x2267FEEB, 0, kMuscle, {0, kNone}, {0.03f, kNone}},
    {0x5A502AE2, 0, kShapeOrFat, {0.2f, kNone}, {0, kNone}},
    {0x525A6395, 0x7636CA63, kShapeOrFat, {0, 0.14f}, {0.55f, 0}},
    {0x9E37DC2E, 0, kMuscle, {0.03f, kNone}, {0, kNone}},
    {0x4C92B04A, 0xB3925C52, kShapeOrFat, {0, 0}, {0.35f, 0}},
    {0x798AA11F, 0, kMuscle, {0, kNone}, {0, kNone}},
    {0x6D8264CA, 0xFB039566, kShapeOrFat, {0, 0}, {0.25f, 0}},
    {0xAB82DA7B, 0, kMuscle, {0.57f, kNone}, {0, kNone}},
    {0xC8A41369, 0x5A7029E5, kShapeOrFat, {0, 0.09f}, {0.25f, 0}},
    {0x37657A6B, 0, kMuscle, {0.3f, kNone}, {0, kNone}},
    {0xC0FD5915, 0, kMuscle, {0.86f, kNone}, {kNone, kNone}},
    {0xA981E727, 0, kMuscle, {0.25f, kNone}, {0, kNone}},
    {0x7E5F130B, 0x49C5AC98, kShapeOrFat, {0, 0}, {0.25f, 0}},
    {0x33C4E1EA, 0, kMuscle, {0.4f, kNone}, {0, kNone}},
    {0x722B3991, 0xE79422CF, kShapeOrFat, {0, 0.26f}, {0.25f, 0}},
    {0x083E8443, 0, kMuscle, {0.75f, kNone}, {0, kNone}},
    {0x334633C1, 0xEFC4DBFF, kShapeOrFat, {0, 0}, {0.3f, 0}},
    {0x97D111CF, 0, kMuscle, {0.6f, kNone}, {0, kNone}},
}};

// The fat controls at each level: Jason Low, Medium, High, Max, then Lucia's.
struct FatControl {
    std::uint32_t id;
    std::array<float, 8> levels;
};

// Each id here also stands in kBodyParts. One listed only here would never reach a body, since
// character_body starts from the parts. The search is linear, so the order of the rows doesn't
// matter.
constexpr std::array<FatControl, 24> kFatLevels{{
    {0x0978BF99, {0, 0, 0, 0.44f, 0.25f, 0.4f, 0.45f, 0.55f}},
    {0x1D70BFC2, {0, 0, 0, 0, 0, 0, 0, 0}},
    {0x334633C1, {0, 0, 0, 0.31f, 0, 0.1f, 0.2f, 0.3f}},
    {0x47164EB7, {0, 0, 0, 0, 0, 0, 0, 0}},
    {0x49C5AC98, {0, 0, 0, 0, 0, 0, 0, 0}},
    {0x4C92B04A, {0, 0, 0, 0, 0, 0.13f, 0.23f, 0.35f}},
    {0x525A6395, {0, 0.03f, 0.06f, 0.13f, 0.3f, 0.36f, 0.45f, 0.55f}},
    {0x596B89F1, {0, 0, 0, 0, 0, 0, 0, 0}},
    {0x5A7029E5, {0.09f, 0, 0, 0, 0, 0, 0, 0}},
    {0x6D8264CA, {0, 0, 0, 0.4f, 0, 0.1f, 0.2f, 0.25f}},
    {0x722B3991, {0, 0.1f, 0.2f, 0.3f, 0, 0.13f, 0.15f, 0.25f}},
    {0x74A5940E, {0, 0, 0, 0, 0, 0, 0, 0}},
    {0x7636CA63, {0.14f, 0, 0, 0, 0, 0, 0, 0}},
    {0x7E5F130B, {0, 0.08f, 0.08f, 0.17f, 0, 0.1f, 0.2f, 0.25f}},
    {0x9FFEC641, {0.24f, 0, 0, 0, 0, 0, 0, 0}},
    {0xB0C81E7F, {0, 0.1f, 0.15f, 0.26f, 0, 0.13f, 0.2f, 0.3f}},
    {0xB3925C52, {0, 0, 0, 0, 0, 0, 0, 0}},
    {0xB65F7951, {0, 0.1f, 0.2f, 0.3f, 0.3f, 0.46f, 0.5f, 0.6f}},
    {0xC8A41369, {0, 0.2f, 0.5f, 0.7f, 0, 0.1f, 0.2f, 0.25f}},
    {0xE79422CF, {0.26f, 0, 0, 0, 0, 0, 0, 0}},
    {0xEFC4DBFF, {0, 0, 0, 0, 0, 0, 0, 0}},
    {0xEFC858C0, {0.08f, 0.17f, 0.25f, 0.3f, 0.1f, 0.2f, 0.3f, 0.4f}},
    {0xFB039566, {0, 0, 0, 0, 0, 0, 0, 0}},
    {0xFBC18785, {0, 0, 0, 0.05f, 0, 0.06f, 0.12f, 0.24f}},
}};

// Takes the level's value for a fat control and hands base back for the others. Lucia at level 2
// reads column 4 + 2 = 6, which for 0xEFC858C0 is 0.3, whatever base says.
float value_at_level(std::uint32_t id, float base, Character character, int level) {
    const auto fat = std::ranges::find(kFatLevels, id, &FatControl::id);
    if (fat == kFatLevels.end()) {
        return base;
    }
    // The level must be 0 to 3. at() only guards the ends of the whole row, so Jason at level 4
    // would read Lucia's Low column, while Lucia at 4 would throw.
    const int column = (character == Character::jason ? 0 : 4) + level;
    return fat->levels.at(static_cast<std::size_t>(column));
}

} // namespace

// The controls come out in table order, a part's first before its second. Jason at level 3 starts
// with 0xFBC18785 at 0.05, then 0x47164EB7 at 0.
std::vector<BodyControl> character_body(Character character, int level) {
    std::vector<BodyControl> body;
    for (const BodyPart& part : kBodyParts) {
        const auto& base = character == Character::jason ? part.jason : part.lucia;
        const std::uint32_t ids[] = {part.first, part.second};
        for (std::size_t i = 0; i < 2; ++i) {
            // Tested on the base value, before the level is looked up: kFatLevels has a number for
            // both characters and can't tell that one lacks the control.
            if (!std::isnan(base[i])) {
                body.push_back({ids[i], value_at_level(ids[i], base[i], character, level)});
            }
        }
    }
    return body;
}

// The same for both characters and at every level; none of these ids occurs in kBodyParts.
std::vector<BodyControl> foreign_controls() {
    return {{0x5C3A91D2, 0.5f}, {0x0E77B14D, 1.0f}, {0xD41F6A08, 0.25f}};
}

// Each id is kNone for the character asked about and a number for the other one, so it can't
// collide with a float entry from character_body.
std::uint32_t non_float_control(Character character) {
    return character == Character::jason ? 0x6C83D62B : 0xC0FD5915; // hip width, biceps
}

// Comparing first is enough because no muscle row has a second control. An id outside the table
// gives false.
bool is_muscle_control(std::uint32_t id) {
    return std::ranges::any_of(
        kBodyParts, [&](const BodyPart& part) { return part.muscle && part.first == id; });
}

} // namespace standin
