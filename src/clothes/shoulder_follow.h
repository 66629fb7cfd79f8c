// How far a bone on a widened shoulder follows it: along its side's clavicle,
// by its share of the shoulder width, in its parent's frame as posed. The
// move step adds it to the bone's new translation.
#pragma once

#include "clothes/fit_math.h"
#include "clothes/pose_table.h"
#include "clothes/pose_view.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace ampleform {

// The follows of one pose. A clavicle's direction is the same for every bone
// that follows it, so it is worked out once a pose, at its first follower;
// what is left for each bone is its parent's turn and scale. Inline: the pose
// hook asks for every bone that follows a shoulder.
class ShoulderFollows {
  public:
    ShoulderFollows(const FitRecord& record, const PoseView& pose)
        : width_(record.shoulder_width), pose_(pose) {}

    // Nothing for an entry that follows nothing, a record that widens
    // nothing, or follow bones the pose has no transforms for; each
    // component only when it is finite and short.
    Vec3 of(const FitEntry& entry) {
        if (!(entry.follow > 0) || width_ == 0)
            return {0, 0, 0};
        const Clavicle& clavicle = clavicle_of(entry.follow_clavicle);
        const GameTransform* parent = pose_.model(entry.follow_parent);
        if (!clavicle.posed || parent == nullptr)
            return {0, 0, 0};
        const Vec3 along = unrotate(rotation_of(*parent), clavicle.along);
        const Vec3 scale = scale_of(*parent);
        const float amount = width_ * entry.follow;
        return {kept(unscaled(along.x, scale.x) * amount),
                kept(unscaled(along.y, scale.y) * amount),
                kept(unscaled(along.z, scale.z) * amount)};
    }

  private:
    // A parent scaled this small gives its children no follow along that axis.
    static constexpr float kSmallestScale = 0.05f;
    // A follow this long on one axis is not a shoulder's.
    static constexpr float kLongestFollow = 0.3f;

    struct Clavicle {
        std::int32_t bone = -1;
        // The pose has the bone, and along is its direction in model space.
        bool posed = false;
        Vec3 along{};
    };

    static float unscaled(float value, float scale) {
        return std::fabs(scale) <= kSmallestScale ? 0.0f : value / scale;
    }
    static float kept(float value) {
        return std::isfinite(value) && std::fabs(value) < kLongestFollow ? value : 0.0f;
    }

    // A record's followers follow one of two clavicles, the sides'.
    const Clavicle& clavicle_of(std::int32_t bone) {
        for (const Clavicle& clavicle : clavicles_)
            if (clavicle.bone == bone)
                return clavicle;
        return look_up(bone);
    }
    const Clavicle& look_up(std::int32_t bone);

    float width_;
    PoseView pose_;
    std::array<Clavicle, 2> clavicles_{};
    std::size_t replaced_next_ = 0;
};

} // namespace ampleform
