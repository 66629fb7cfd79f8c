/*
 * Holds a constant table of body control values and turns it, for one character, into four sets of
 * values, one for each fat level. The table is laid out by control, the result by level, so the
 * lookup swaps the two.
 */
#include "stages/reference_bodies.h"

namespace ampleform {
namespace {

// The second index of values is the level number, so each group of four has to stay in the order
// Low, Medium, High, Max.
struct ReferenceRow {
    ControlId control;
    float values[kCharacterCount][kLevelCount];
};

// Jason Low / Medium / High / Max, then Lucia the same.
constexpr ReferenceRow kReferenceRows[] = {
    {0x0978BF99, {{0, 0, 0, 0.44f}, {0.25f, 0.4f, 0.45f, 0.55f}}},
    {0x1D70BFC2, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
    {0x334633C1, {{0, 0, 0, 0.31f}, {0, 0.1f, 0.2f, 0.3f}}},
    {0x47164EB7, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
    {0x49C5AC98, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
    {0x4C92B04A, {{0, 0, 0, 0}, {0, 0.13f, 0.23f, 0.35f}}},
    {0x525A6395, {{0, 0.03f, 0.06f, 0.13f}, {0.3f, 0.36f, 0.45f, 0.55f}}},
    {0x596B89F1, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
    {0x5A7029E5, {{0.09f, 0, 0, 0}, {0, 0, 0, 0}}},
    {0x6D8264CA, {{0, 0, 0, 0.4f}, {0, 0.1f, 0.2f, 0.25f}}},
    {0x722B3991, {{0, 0.1f, 0.2f, 0.3f}, {0, 0.13f, 0.15f, 0.25f}}},
    {0x74A5940E, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
    {0x7636CA63, {{0.14f, 0, 0, 0}, {0, 0, 0, 0}}},
    {0x7E5F130B, {{0, 0.08f, 0.08f, 0.17f}, {0, 0.1f, 0.2f, 0.25f}}},
    {0x9FFEC641, {{0.24f, 0, 0, 0}, {0, 0, 0, 0}}},
    {0xB0C81E7F, {{0, 0.1f, 0.15f, 0.26f}, {0, 0.13f, 0.2f, 0.3f}}},
    {0xB3925C52, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
    {0xB65F7951, {{0, 0.1f, 0.2f, 0.3f}, {0.3f, 0.46f, 0.5f, 0.6f}}},
    {0xC8A41369, {{0, 0.2f, 0.5f, 0.7f}, {0, 0.1f, 0.2f, 0.25f}}},
    {0xE79422CF, {{0.26f, 0, 0, 0}, {0, 0, 0, 0}}},
    {0xEFC4DBFF, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
    {0xEFC858C0, {{0.08f, 0.17f, 0.25f, 0.3f}, {0.1f, 0.2f, 0.3f, 0.4f}}},
    {0xFB039566, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
    {0xFBC18785, {{0, 0, 0, 0.05f}, {0, 0.06f, 0.12f, 0.24f}}},
};

} // namespace

ReferenceBodies reference_bodies_of(Character character) {
    ReferenceBodies bodies;
    // Zeros are written too, so each level's set has an entry for the same controls. For Lucia,
    // control 0x0978BF99 gets 0.25 at level 0, 0.45 at level 2 and 0.55 at level 3.
    for (const ReferenceRow& row : kReferenceRows)
        for (int level = 0; level < kLevelCount; ++level)
            bodies[level][row.control] = row.values[row_of(character)][level];
    return bodies;
}

} // namespace ampleform
