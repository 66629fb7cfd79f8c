// What a ped wears, as the stand-in dresses it: the skeleton pieces the
// garments' models bring, each with its bones, and the clothing items the
// game lists for the ped. Ready-made outfits for the tests and the demo.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// How far the grown body moves a bone from its bind pose, as the game poses
// it: at translation x (1 + growth x the ped's belly fat).
inline constexpr float kBoneGrowth = 0.5f;

struct BoneSetup {
    std::string name;
    std::array<float, 4> rotation{0, 0, 0, 1}; // the bind pose's, x y z w
    std::array<float, 3> translation{};        // the bind pose's, metres
    std::array<float, 3> scale{1, 1, 1};
    // How the game poses the bone: under its parent (named; none for the
    // skeleton's first bone), grown with the body, swaying this many metres
    // along x over the frames. A bone not posed each frame is posed again
    // only when the body changed, and left as it is otherwise.
    std::string parent;
    float growth = kBoneGrowth;
    float sway = 0;
    bool posed_each_frame = true;
    bool has_transform = true;
    bool name_readable = true; // false: its name pointer leads to an unmapped page

    BoneSetup(const char* bone_name) : name(bone_name) {}
    BoneSetup(std::string bone_name, std::array<float, 3> at, std::array<float, 3> size = {1, 1, 1})
        : name(std::move(bone_name)), translation(at), scale(size) {}
};

// A part of the skeleton: the body's own or a garment model's. A garment's
// piece lies after the game's record of its model, which names it; a piece
// without a model has no such record.
struct PieceSetup {
    std::string model; // empty for none
    std::vector<BoneSetup> bones;
};

struct ItemSetup {
    std::uint32_t id;
    std::string category; // the word whose hash the item carries
};

struct Outfit {
    std::vector<PieceSetup> pieces; // the garments' pieces, after the body's
    std::vector<ItemSetup> items;   // in the game's order
    // Bones of the body's piece this ped's body is made without.
    std::vector<std::string> body_lacks;
};

// The body's own piece, first in every skeleton. In the game's model frame:
// x to the body's left, y from front to back, z up.
PieceSetup body_piece();

// Ready-made garments: the pieces of each one's model (a dress brings a top
// piece and a skirt piece) and the item it is listed as.
struct Garment {
    std::vector<PieceSetup> pieces;
    ItemSetup item;
};
Garment tshirt();
Garment jeans();
Garment jacket();
Garment dress();
Garment bra();

Outfit outfit_of(const std::vector<Garment>& garments);

} // namespace standin
