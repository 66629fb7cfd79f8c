/*
 * Holds the control values of each character's own body as constant tables, turns each table into
 * a map on first use and answers lookups from those maps. The same base values decide how far
 * below 0 a body slider may go. Nothing here changes after the maps are built.
 */
#include "shapes/base_body.h"

#include "stages/stage_names.h"

#include <algorithm>
#include <cmath>

namespace ampleform {
namespace {

struct BaseValue {
    ControlId control;
    float value;
};

// In slider order, the first control of a slider before its second.
constexpr BaseValue kJasonBase[] = {
    {0xFBC18785, 0},     {0x47164EB7, 0},     {0xF8CA1901, 0.08f}, {0x377B0101, 0.7f},
    {0x48F90678, 0},     {0xF9BC636E, 0},     {0x12B6DD5F, 0},     {0xB3E7142F, 0},
    {0x36C800C8, 0.05f}, {0xF9DC7B4C, 0},     {0xC7717EDF, 0},     {0xA064C82B, 0},
    {0x9B89A2B0, 0.1f},  {0xEFC858C0, 0.08f}, {0x74A5940E, 0},     {0x860A629A, 0.2f},
    {0xA1AEDE2A, 0},     {0xB0C81E7F, 0},     {0x9FFEC641, 0.24f}, {0x3F088CD7, 0},
    {0x0978BF99, 0},     {0x596B89F1, 0},     {0xFC1AAED3, 0},     {0xA64A2B22, 0},
    {0xEE16A69C, 0},     {0xB65F7951, 0},     {0x1D70BFC2, 0},     {0x2267FEEB, 0},
    {0x5A502AE2, 0.2f},  {0x525A6395, 0},     {0x7636CA63, 0.14f}, {0x9E37DC2E, 0.03f},
    {0x4C92B04A, 0},     {0xB3925C52, 0},     {0x798AA11F, 0},     {0x6D8264CA, 0},
    {0xFB039566, 0},     {0xAB82DA7B, 0.57f}, {0xC8A41369, 0},     {0x5A7029E5, 0.09f},
    {0x37657A6B, 0.3f},  {0xC0FD5915, 0.86f}, {0xA981E727, 0.25f}, {0x7E5F130B, 0},
    {0x49C5AC98, 0},     {0x33C4E1EA, 0.4f},  {0x722B3991, 0},     {0xE79422CF, 0.26f},
    {0x083E8443, 0.75f}, {0x334633C1, 0},     {0xEFC4DBFF, 0},     {0x97D111CF, 0.6f},
};

// Not the same controls as Jason's: three of his are missing (0xF9DC7B4C, 0xC7717EDF, 0xC0FD5915)
// and two are added (0x8A7D0C78, 0x6C83D62B), so 52 - 3 + 2 = 51. Entries with value 0 matter,
// because being listed is what makes has_control true.
constexpr BaseValue kLuciaBase[] = {
    {0xFBC18785, 0.24f}, {0x47164EB7, 0},     {0xF8CA1901, 0},     {0x377B0101, 0},
    {0x48F90678, 0},     {0xF9BC636E, 0},     {0x12B6DD5F, 0.13f}, {0xB3E7142F, 0},
    {0x36C800C8, 0},     {0x8A7D0C78, 0},     {0xA064C82B, 0},     {0x9B89A2B0, 0},
    {0xEFC858C0, 0.4f},  {0x74A5940E, 0},     {0x860A629A, 0},     {0xA1AEDE2A, 0},
    {0xB0C81E7F, 0.3f},  {0x9FFEC641, 0},     {0x3F088CD7, 0},     {0x0978BF99, 0.55f},
    {0x596B89F1, 0},     {0xFC1AAED3, 0},     {0x6C83D62B, 0},     {0xA64A2B22, 0},
    {0xEE16A69C, 0},     {0xB65F7951, 0.6f},  {0x1D70BFC2, 0},     {0x2267FEEB, 0.03f},
    {0x5A502AE2, 0},     {0x525A6395, 0.55f}, {0x7636CA63, 0},     {0x9E37DC2E, 0},
    {0x4C92B04A, 0.35f}, {0xB3925C52, 0},     {0x798AA11F, 0},     {0x6D8264CA, 0.25f},
    {0xFB039566, 0},     {0xAB82DA7B, 0},     {0xC8A41369, 0.25f}, {0x5A7029E5, 0},
    {0x37657A6B, 0},     {0xA981E727, 0},     {0x7E5F130B, 0.25f}, {0x49C5AC98, 0},
    {0x33C4E1EA, 0},     {0x722B3991, 0.25f}, {0xE79422CF, 0},     {0x083E8443, 0},
    {0x334633C1, 0.3f},  {0xEFC4DBFF, 0},     {0x97D111CF, 0},
};

// emplace keeps the first value should a control be listed twice.
ControlValues as_map(std::span<const BaseValue> table) {
    ControlValues values;
    for (const BaseValue& entry : table)
        values.emplace(entry.control, entry.value);
    return values;
}

} // namespace

const ControlValues& base_body(Character character) {
    // Function-local statics are built once even when threads race to the first call, and the
    // returned references stay good until the process tears its statics down.
    static const ControlValues jason = as_map(kJasonBase);
    static const ControlValues lucia = as_map(kLuciaBase);
    return character == Character::jason ? jason : lucia;
}

float base_value(Character character, ControlId id) {
    const ControlValues& body = base_body(character);
    const auto found = body.find(id);
    // A result of 0 may mean a missing control or one whose base is 0; has_control tells the two
    // apart.
    return found != body.end() ? found->second : 0.0f;
}

bool has_control(Character character, ControlId id) {
    return base_body(character).contains(id);
}

int lowest_body_value(Character character, const SliderRow& row) {
    if (row.second != 0)
        return -100;
    // One slider step is 0.01 on the control. A base of 0.09 gives 59 and so a lowest value of
    // -59, since 0.09 - 0.59 = -0.5; a base of 0.7 gives 120, which is cut to 100. Rounding comes
    // before the cast because the cast drops the fraction, and a product a hair under 59 would
    // become 58.
    const float room = std::round((base_value(character, row.first) + 0.5f) * 100.0f);
    return -static_cast<int>(std::min(room, 100.0f));
}

} // namespace ampleform
