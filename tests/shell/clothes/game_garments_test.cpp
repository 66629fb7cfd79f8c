// Garment recognition reading the stand-in game: Lucia's outfit through the
// clothes registry and her skeleton's pieces, outfits changed while the game
// runs, and memory that can't be read. The process's binding is bound once,
// to the one game of this program's tests.
#include "clothes/game_garments.h"
#include "clothes/name_hash.h"
#include "game.h"
#include "game/binding.h"
#include "testbed/bound_game.h"

#include <cstring>
#include <gtest/gtest.h>
#include <windows.h>

namespace ampleform {
namespace {

using testing::bound_game;

// A page reserved and never committed: every read of it faults.
class UnmappedPage {
  public:
    // Reserving holds the addresses, so no other allocation can land there and make the reads
    // succeed while a test runs.
    UnmappedPage() : page_(VirtualAlloc(nullptr, 0x1000, MEM_RESERVE, PAGE_NOACCESS)) {}
    // MEM_RELEASE takes a size of 0 and the address the reservation began at.
    ~UnmappedPage() { VirtualFree(page_, 0, MEM_RELEASE); }
    std::byte* address() const { return static_cast<std::byte*>(page_); }

  private:
    void* page_;
};

std::uintptr_t address_of(const void* pointer) {
    return reinterpret_cast<std::uintptr_t>(pointer);
}

class GameGarmentsTest : public ::testing::Test {
  protected:
    // The game and its binding are made on first use and shared by the tests of the program, so
    // what a test changes in the game's memory can reach later ones.
    static void SetUpTestSuite() { bound_game(); }
    void SetUp() override {
        // A fatal failure here makes gtest skip the test's body, which would otherwise read
        // through a binding that isn't there.
        ASSERT_TRUE(bound_game().bound);
        // A ped of its own for each test, so outfits put on in earlier tests don't matter.
        lucia = game.add_ped({standin::kLuciaModelHash, standin::BodyOf::lucia, 2});
    }

    // Asked for anew at each use, so an address or a piece list from before a change of outfit is
    // not carried over.
    standin::PedView view() const { return game.ped(lucia); }
    std::uintptr_t ped() const { return address_of(view().address); }

    // Goes the way the plug-in does: the piece and bone counts are read from her pose object in
    // memory, the skeleton's pieces are matched with the items the registry lists for her, and the
    // store both supplies the sizes and learns which model each item has.
    WornGarments recognise() {
        const standin::PedView ped_view = view();
        std::byte* pose = ped_view.pose_object;
        GameSkeletonPieces pieces(address_of(pose),
                                  standin::get<std::uint32_t>(pose + standin::kPieceCountField),
                                  standin::get<std::uint32_t>(pose + standin::kBoneTotalField));
        return recognise_garments(pieces, worn_items(ped()), store);
    }

    standin::Game& game = bound_game().game;
    standin::PedId lucia = standin::kNoPed;
    GarmentStore store;
};

TEST_F(GameGarmentsTest, TheRegistryListsTheOutfitsItemsInTheGamesOrder) {
    game.dress(lucia, standin::outfit_of({standin::tshirt(), standin::jeans(), standin::jacket(),
                                          standin::bra(), standin::dress()}));
    // The order is that of the outfit, not of the item numbers: the bra's 5 comes before the
    // dress's 4. Five items also take the list past its first block of three.
    EXPECT_EQ(worn_items(ped()), (std::vector<WornItem>{{0x1A2B0001, name_hash("tshirts")},
                                                        {0x1A2B0002, name_hash("pants")},
                                                        {0x1A2B0003, name_hash("altjackets")},
                                                        {0x1A2B0005, name_hash("proxybras")},
                                                        {0x1A2B0004, name_hash("dress")}}));
    // A shorter outfit must not bring up items left over from the longer one.
    game.dress(lucia, standin::outfit_of({standin::jeans()}));
    EXPECT_EQ(worn_items(ped()), (std::vector<WornItem>{{0x1A2B0002, name_hash("pants")}}));
    game.dress(lucia, {});
    EXPECT_TRUE(worn_items(ped()).empty());
}

TEST_F(GameGarmentsTest, APedTheRegistryDoesNotListWearsNothing) {
    game.dress(lucia, standin::outfit_of({standin::tshirt(), standin::jeans()}));
    const std::uint32_t key = view().entity_key;
    std::byte* const key_field = view().address + standin::World::kEntityKeyField;
    // Writes another key into her memory, reads, and puts the real one back before returning; the
    // last check of the test, two items again, relies on that.
    const auto with_key = [&](std::uint32_t other) {
        standin::put(key_field, other);
        const std::vector<WornItem> items = worn_items(ped());
        standin::put(key_field, key);
        return items;
    };
    EXPECT_TRUE(with_key(key ^ 0x20000).empty()) << "not a ped's key";
    EXPECT_TRUE(with_key(0).empty());

    const standin::PedId bodiless = game.add_ped({standin::kLuciaModelHash, standin::BodyOf::none});
    EXPECT_TRUE(worn_items(address_of(game.ped(bodiless).address)).empty());
    // Address 0, no ped at all, gives an empty list too.
    EXPECT_TRUE(worn_items(0).empty());
    EXPECT_EQ(worn_items(ped()).size(), 2u);
}

TEST_F(GameGarmentsTest, AnEntryThatCantBeReadGivesTheItemsBeforeIt) {
    // Five items fill one block of three and two places of a second.
    std::vector<standin::Garment> garments(5, standin::tshirt());
    game.dress(lucia, standin::outfit_of(garments));
    std::byte* entry = game.clothes().entry(*game.clothes().index_of(view().entity_key));
    const UnmappedPage unmapped;
    using Registry = standin::ClothesRegistry;

    // The entry holds 8-byte pointers to its blocks, so the second one is 8 bytes in.
    std::byte* const second_block = entry + Registry::kBlocksField + 8;
    standin::put(second_block, unmapped.address());
    EXPECT_EQ(worn_items(ped()).size(), 3u) << "the first block's three";

    // Neither count is believed. With 257 the first block's three items could still be read, yet
    // none are returned: a bad count discards the whole entry.
    for (const std::uint32_t count : {0u, 257u}) {
        standin::put(entry + Registry::kItemCountField, count);
        EXPECT_TRUE(worn_items(ped()).empty()) << count;
    }
}

TEST_F(GameGarmentsTest, EachGarmentPieceIsNamedByTheRecordBeforeIt) {
    game.dress(lucia, standin::outfit_of({standin::tshirt(), standin::jacket(), standin::dress()}));
    const std::vector<standin::PieceView> pieces = view().pieces;
    // The body's own piece comes first and has no name; then one for the t-shirt, one for the
    // jacket and two for the dress, both of which must give the same model.
    ASSERT_EQ(pieces.size(), 5u);
    const char* const models[] = {"", "p_lucia_tshirt_fb1_005_v2", "p_lucia_jacket_fb1_003_a.yft",
                                  "p_lucia_dress_fb1_021_long", "p_lucia_dress_fb1_021_long"};
    for (std::size_t i = 0; i < pieces.size(); ++i)
        EXPECT_EQ(model_name_near(address_of(pieces[i].piece)), models[i]) << i;
}

TEST_F(GameGarmentsTest, AnOutfitChangedWhileTheGameRunsIsRecognisedAfresh) {
    game.dress(lucia, standin::outfit_of({standin::jacket(), standin::jeans()}));
    WornGarments worn = recognise();
    EXPECT_EQ(worn.garment[GarmentSlot::top], "p_lucia_jacket_fb1_003_a.yft");
    EXPECT_EQ(worn.garment[GarmentSlot::bottoms], "p_lucia_pants_fb1_012");
    EXPECT_FALSE(worn.present[GarmentSlot::bra]);
    // Recognising also teaches the store the model behind each item number, under its full name
    // with the ".yft".
    EXPECT_EQ(store.seen_model(0x1A2B0003), "p_lucia_jacket_fb1_003_a.yft");
    EXPECT_EQ(store.seen_model(0x1A2B0002), "p_lucia_pants_fb1_012");

    // The t-shirt reaches the spine: it is the top, the jacket is worn over it.
    store.set_value("p_lucia_jacket_fb1_003", GarmentField::size, 7);
    game.dress(lucia, standin::outfit_of({standin::jacket(), standin::tshirt(), standin::bra()}));
    worn = recognise();
    // Given after the jacket in the outfit but still the top, so the order of the items does not
    // decide it.
    EXPECT_EQ(worn.garment[GarmentSlot::top], "p_lucia_tshirt_fb1_005_v2");
    // Garments worn over the top are listed by key, while the top itself keeps its full model
    // name.
    EXPECT_EQ(worn.also_worn[GarmentSlot::top], "p_lucia_jacket_fb1_003");
    // The t-shirt has no entry of its own; the 7 stored for the jacket still counts for the slot
    // they share.
    EXPECT_EQ(worn.settings[GarmentSlot::top][GarmentField::size], 7);
    EXPECT_FALSE(worn.present[GarmentSlot::bottoms]);
    EXPECT_EQ(worn.garment[GarmentSlot::bra], "p_lucia_bra_fb1_002");
    EXPECT_EQ(store.seen_model(0x1A2B0001), "p_lucia_tshirt_fb1_005_v2");
}

TEST_F(GameGarmentsTest, SkeletonMemoryThatCantBeReadEndsOrSkipsWhatItHolds) {
    game.dress(lucia, standin::outfit_of({standin::tshirt(), standin::jeans(), standin::bra()}));
    // In order: the body, the t-shirt, the jeans, the bra.
    const std::vector<standin::PieceView> pieces = view().pieces;
    const UnmappedPage unmapped;
    std::byte* const bones_field = pieces[1].piece + standin::kPieceBonesField;
    std::byte* const bones = standin::get<std::byte*>(bones_field);
    // The list's third pointer, index 2, which is the jeans' piece.
    std::byte* const second_piece = view().pose_object + standin::kPieceListField + 8 * 2;

    // Only the t-shirt's pointer to its bones is spoilt. The piece is passed over and the walk
    // goes on to the jeans.
    standin::put(bones_field, unmapped.address());
    WornGarments worn = recognise();
    EXPECT_FALSE(worn.present[GarmentSlot::top]) << "its bones can't be read";
    EXPECT_TRUE(worn.present[GarmentSlot::bottoms]);
    standin::put(bones_field, bones);

    // Now the piece itself can't be read. Unlike before this ends the walk, so the bra behind it
    // is lost although its own memory is fine.
    standin::put(second_piece, unmapped.address());
    worn = recognise();
    EXPECT_TRUE(worn.present[GarmentSlot::top]);
    EXPECT_FALSE(worn.present[GarmentSlot::bottoms]) << "the walk ends there";
    EXPECT_FALSE(worn.present[GarmentSlot::bra]);
    standin::put(second_piece, pieces[2].piece);

    // The t-shirt's record is the only one in front of its piece.
    std::byte* const text_field =
        pieces[1].model_record + standin::kModelRecordSelfField + standin::kModelTextDistance;
    standin::put(text_field, unmapped.address());
    worn = recognise();
    // Whether a slot is filled depends on the piece's bones, not on its name, so the garment is
    // still there with an empty name.
    EXPECT_TRUE(worn.present[GarmentSlot::top]);
    EXPECT_EQ(worn.garment[GarmentSlot::top], "") << "its name can't be read";
    EXPECT_EQ(worn.garment[GarmentSlot::bottoms], "p_lucia_pants_fb1_012");
}

TEST(ReadGameText, StopsAtAByteThatCantBeRead) {
    auto* pages = static_cast<char*>(VirtualAlloc(nullptr, 0x2000, MEM_RESERVE, PAGE_NOACCESS));
    // Only the first of the two reserved pages is committed, so the byte at end faults and the one
    // before it can be read.
    ASSERT_NE(VirtualAlloc(pages, 0x1000, MEM_COMMIT, PAGE_READWRITE), nullptr);
    char* const end = pages + 0x1000;
    std::string text;
    // Four bytes with the terminating zero, which is the last readable byte: the text ends before
    // the fault.
    std::memcpy(end - 4, "abc", 4);
    EXPECT_TRUE(read_game_text(address_of(end - 4), 31, text));
    EXPECT_EQ(text, "abc");
    std::memcpy(end - 6, "abcdef", 6);
    // Six letters and no zero, so the seventh read faults. The result is false, but the letters
    // read so far stay in text.
    EXPECT_FALSE(read_game_text(address_of(end - 6), 31, text));
    EXPECT_EQ(text, "abcdef");
    // The limit of 4 is reached before the fault, and a text cut by its limit counts as read.
    EXPECT_TRUE(read_game_text(address_of(end - 6), 4, text));
    EXPECT_EQ(text, "abcd");
    // Windows keeps the lowest 64 KB of a process unmapped, so the very first byte faults.
    EXPECT_FALSE(read_game_text(0x1000, 31, text));
    VirtualFree(pages, 0, MEM_RELEASE);
}

} // namespace
} // namespace ampleform
