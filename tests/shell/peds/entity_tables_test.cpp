// The entity of a ped found in the game's entity registries, as the stall
// fallback finds it on the game's threads without calling the game.
#include "game/natives.h"
#include "peds/stall_game.h"
#include "stages/stage_names.h"
#include "testbed/bound_game.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>

namespace ampleform {
namespace {

// Where the registry of the stand-in's peds keeps a field.
std::byte* registry_field(standin::Game& game, std::uint64_t field) {
    // The registries lie one after another, kRegistrySize bytes apart, and the key's bits from 17
    // up give the number of the registry.
    return game.image().at(field + standin::kRegistrySize * (standin::kPedKeyKind >> 17));
}

TEST(EntityTables, GiveTheEntityTheLookupRoutineGivesOrNoneAtAMarker) {
    testing::BoundGame& bound = testing::bound_game();
    ASSERT_TRUE(bound.bound);
    standin::Game& game = bound.game;
    const standin::PedId ped =
        game.add_ped({standin::kLuciaModelHash, standin::BodyOf::lucia, kHigh});
    const standin::PedView view = game.ped(ped);
    const auto entity = reinterpret_cast<std::uintptr_t>(view.chain.entity);
    // The game's own routine has to agree first, as its answer is the measure for the tables.
    ASSERT_EQ(entity_lookup(view.entity_key), entity);
    EXPECT_EQ(lookup_entity_in_tables(view.entity_key), entity);
    // Flipping bit 17 changes the registry's number and leaves the rest of the key as it was.
    EXPECT_EQ(lookup_entity_in_tables(view.entity_key ^ (1u << 17)), 0u)
        << "another registry, empty";

    const struct {
        const char* what;
        std::uint64_t field;
        // How many bytes of value are written, lowest first: for 0xFF it is a single byte, and the
        // field's neighbours stay intact.
        std::size_t size;
        std::uint64_t value;
    } markers[] = {
        {"a stride of 0", standin::kRegistryStrideOffset, 4, 0},
        {"no slot", standin::kRegistrySlotOffset, 1, 0xFF},
        {"an index table at a low address", standin::kRegistryIndexOffset, 8, 0x10000},
        {"a data table that can't be read", standin::kRegistryDataOffset, 8, 0xFFFF800000000000},
    };
    for (const auto& marker : markers) {
        SCOPED_TRACE(marker.what);
        std::byte* at = registry_field(game, marker.field);
        // Holds the field's own bytes, 8 at most, while the marker is in place. They go back
        // before the next case, and the second lookup proves that the registry works again.
        std::array<std::byte, 8> kept;
        std::memcpy(kept.data(), at, marker.size);
        std::memcpy(at, &marker.value, marker.size);
        EXPECT_EQ(lookup_entity_in_tables(view.entity_key), 0u);
        std::memcpy(at, kept.data(), marker.size);
        EXPECT_EQ(lookup_entity_in_tables(view.entity_key), entity);
    }

    // Now the tables and the routine disagree, which shows that the lookup in the tables doesn't
    // fall back on the routine.
    game.drop_registry_entry(ped);
    EXPECT_EQ(lookup_entity_in_tables(view.entity_key), 0u) << "the entry says none";
    EXPECT_EQ(entity_lookup(view.entity_key), entity) << "the routine still finds it";
    // The game is shared by the whole process, so the ped must not stay for other tests.
    game.remove_ped(ped);
}

} // namespace
} // namespace ampleform
