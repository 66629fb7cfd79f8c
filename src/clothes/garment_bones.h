// The bones the clothes fit moves: a garment's own bones (by name, or by the
// hash of a name the game's garments are known to use), how much of a
// garment's belly and hips sizes each takes, and the body's skin bones that
// go in under a garment.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ampleform {

// How much of its garment's belly size a garment bone takes, by the word
// right after its first "_C_" and its ending: the front of the lower spine
// all of it, its sides less, the pelvis and upper spine at the front some.
float belly_weight(std::string_view bone_name);
// How much of its garment's hips size a bone takes: the bottoms' bones at the
// back of the pelvis, the sides of the hips and the top of the thighs.
float hips_weight(std::string_view bone_name);
// Whether the name hash is one of the garment bones the game's garments use,
// so that a bone whose name can't be read is still known for one.
bool is_known_garment_bone(std::uint32_t name_hash);

// Which size of the garments worn takes a skin bone in.
enum class SkinGroup : std::uint8_t { belly, chest, butt, arms };

struct SkinBone {
    const char* name;
    float weight;
    SkinGroup group;
};

// The body's bones under clothes, in the order their entries are made.
std::span<const SkinBone> skin_under_bones();

} // namespace ampleform
