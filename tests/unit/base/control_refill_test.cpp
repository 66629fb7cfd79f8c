/*
 * Runs each case by copying one map, filling the copy through a ControlRefill and comparing it
 * with the map given, both by content and by the addresses of values whose ids it held before.
 */
#include "base/control_values.h"

#include <gtest/gtest.h>
#include <vector>

namespace ampleform {
namespace {

// A map filled again holds exactly what was given, whatever it held before;
// the entries of ids it held already are the same entries.
TEST(ControlRefill, LeavesExactlyTheValuesGivenAndKeepsTheEntriesOfIdsHeldBefore) {
    const struct {
        const char* what;
        ControlValues before;
        ControlValues given;
    } cases[] = {
        {"into an empty map", {}, {{1, 0.1f}, {5, 0.5f}}},
        {"the same ids", {{1, 0.0f}, {5, 0.0f}}, {{1, 0.1f}, {5, 0.5f}}},
        {"ids held before left out first, between and last",
         {{0, 9.0f}, {1, 0.0f}, {3, 9.0f}, {5, 0.0f}, {7, 9.0f}},
         {{1, 0.1f}, {5, 0.5f}}},
        {"new ids first, between and last",
         {{2, 0.0f}, {4, 0.0f}},
         {{1, 0.1f}, {2, 0.2f}, {3, 0.3f}, {4, 0.4f}, {6, 0.6f}}},
        {"other ids only", {{2, 0.0f}, {4, 0.0f}}, {{1, 0.1f}, {3, 0.3f}}},
        {"nothing", {{2, 0.0f}, {4, 0.0f}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ControlValues values = c.before;
        std::vector<const float*> kept;
        // Addresses are taken before the refill, in the given map's order, so the last loop can
        // match them by counting: with 2 and 4 held and 1, 2, 3, 4, 6 given, next ends at 2.
        for (const auto& [id, value] : c.given)
            if (const auto held = values.find(id); held != values.end())
                kept.push_back(&held->second);
        {
            // Destroyed at the end of this block, before the checks; with nothing given no put
            // runs, and the map must still end up empty.
            ControlRefill refill(values);
            for (const auto& [id, value] : c.given)
                refill.put(id, value);
        }
        EXPECT_EQ(values, c.given);
        std::size_t next = 0;
        for (const auto& [id, value] : c.given) {
            if (c.before.contains(id)) {
                EXPECT_EQ(&values.at(id), kept[next++]) << id;
            }
        }
    }
}

} // namespace
} // namespace ampleform
