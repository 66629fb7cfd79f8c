// Reading a body control block as the stand-in game lays it out: which of
// its entries the plug-in takes, and where it stops.
#include "body_block.h"
#include "game_heap.h"
#include "peds/body_controls.h"
#include "shapes/slider_catalogue.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <vector>

namespace ampleform {
namespace {

constexpr ControlId kBellyFat = 0xEFC858C0;
constexpr ControlId kNeckFat = 0x334633C1;
constexpr ControlId kChestMuscle = 0xF8CA1901;
constexpr std::uint32_t kFloat = standin::kFloatControlTag;

// Entries of controls the slider table does not know, as most of a body's are.
std::vector<standin::ControlEntry> others(std::size_t count) {
    std::vector<standin::ControlEntry> entries;
    for (std::uint32_t id = 0x100; entries.size() < count; ++id)
        if (slider_of_control(id) == nullptr)
            entries.push_back({id, kFloat, 0.5f});
    return entries;
}

struct ControlsCase {
    const char* what;
    std::vector<standin::ControlEntry> entries;
    std::optional<std::size_t> readable; // the entries before the first that can't be read
    ControlValues read;                  // empty: read_controls says there is nothing
};

std::vector<ControlsCase> controls_cases() {
    std::vector<ControlsCase> cases = {
        {"no entries", {}, {}, {}},
        {"one", {{kBellyFat, kFloat, 0.3f}}, {}, {{kBellyFat, 0.3f}}},
        {"an unreadable entry after readable ones",
         {{kBellyFat, kFloat, 0.3f}, {kNeckFat, kFloat, 0.2f}, {kChestMuscle, kFloat, 0.1f}},
         2,
         {{kBellyFat, 0.3f}, {kNeckFat, 0.2f}}},
        {"an unreadable first entry", {{kBellyFat, kFloat, 0.3f}}, 0, {}},
        {"another type, and values that are no number",
         {{kBellyFat, standin::kVectorControlTag, 0.3f},
          {kNeckFat, kFloat, std::numeric_limits<float>::quiet_NaN()},
          {kChestMuscle, kFloat, std::numeric_limits<float>::infinity()}},
         {},
         {}},
    };
    // The most a table may hold, with a known control first and last.
    std::vector<standin::ControlEntry> most = others(50000 - 2);
    most.insert(most.begin(), {kBellyFat, kFloat, 0.3f});
    most.push_back({kNeckFat, kFloat, 0.2f});
    cases.push_back({"50000 entries", most, {}, {{kBellyFat, 0.3f}, {kNeckFat, 0.2f}}});
    most.push_back({kChestMuscle, kFloat, 0.1f});
    cases.push_back({"50001 entries", most, {}, {}});
    return cases;
}

TEST(ReadControls, TakesTheSliderTablesFloatControlsUpToTheFirstUnreadableEntry) {
    for (const ControlsCase& c : controls_cases()) {
        SCOPED_TRACE(c.what);
        standin::GameHeap heap;
        std::byte* block = standin::build_body_block(heap, c.entries);
        if (c.readable) {
            // The table's first entries, copied to just before a page that
            // is not committed.
            const std::size_t kept = standin::kControlEntrySize * *c.readable;
            std::byte* table = heap.cut_page_end() - kept;
            std::memcpy(table, standin::get<std::byte*>(block + standin::kControlTableField), kept);
            standin::put(block + standin::kControlTableField, table);
        }
        ControlValues values = {{0x12345678, 1.0f}};
        EXPECT_EQ(read_controls(reinterpret_cast<std::uintptr_t>(block), values), !c.read.empty());
        EXPECT_EQ(values, c.read);
    }
}

} // namespace
} // namespace ampleform
