// A skeleton's pose as the game keeps it in its transform buffer: the local
// transforms, one more, the model-space ones, then each bone's slot. The
// pose hook's steps reach a bone's transforms through it, by bone index.
#pragma once

#include "clothes/fit_math.h"
#include "game/layout.h"

#include <algorithm>
#include <cstdint>

namespace ampleform {

struct PoseView {
    GameTransform* locals = nullptr;
    const std::int16_t* slots = nullptr;
    std::uint32_t transforms = 0;
    // The record's bone count: the slots there are.
    std::int32_t bones = 0;

    // The bone's local transform; null when the bone has none in this pose.
    GameTransform* local(std::int32_t bone) const {
        const int slot = slot_of(bone);
        return slot < 0 ? nullptr : &locals[slot];
    }
    // The bone's model-space transform; null when it has none.
    const GameTransform* model(std::int32_t bone) const {
        const int slot = slot_of(bone);
        return slot < 0 ? nullptr : &locals[transforms + 1 + static_cast<std::uint32_t>(slot)];
    }

  private:
    int slot_of(std::int32_t bone) const {
        // One compare for a bone below 0 or from the count on.
        if (static_cast<std::uint32_t>(bone) >= static_cast<std::uint32_t>(std::max(bones, 0)))
            return -1;
        const int slot = slots[bone];
        return slot < 0 || static_cast<std::uint32_t>(slot) >= transforms ? -1 : slot;
    }
};

inline Quat rotation_of(const GameTransform& transform) {
    return {transform.rotation[0], transform.rotation[1], transform.rotation[2],
            transform.rotation[3]};
}
inline void set_rotation(GameTransform& transform, const Quat& q) {
    transform.rotation[0] = q.x;
    transform.rotation[1] = q.y;
    transform.rotation[2] = q.z;
    transform.rotation[3] = q.w;
}
inline Vec3 translation_of(const GameTransform& transform) {
    return {transform.translation[0], transform.translation[1], transform.translation[2]};
}
inline void set_translation(GameTransform& transform, const Vec3& v) {
    transform.translation[0] = v.x;
    transform.translation[1] = v.y;
    transform.translation[2] = v.z;
}
inline Vec3 scale_of(const GameTransform& transform) {
    return {transform.scale[0], transform.scale[1], transform.scale[2]};
}
inline void set_scale(GameTransform& transform, const Vec3& v) {
    transform.scale[0] = v.x;
    transform.scale[1] = v.y;
    transform.scale[2] = v.z;
}

} // namespace ampleform
