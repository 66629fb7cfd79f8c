#include "clothes/shoulder_follow.h"

#include <cmath>

namespace ampleform {
namespace {

// A parent scaled this small gives its children no follow along that axis.
constexpr float kSmallestScale = 0.05f;
// A follow this long on one axis is not a shoulder's.
constexpr float kLongestFollow = 0.3f;

float unscaled(float value, float scale) {
    return std::fabs(scale) <= kSmallestScale ? 0.0f : value / scale;
}

float kept(float value) {
    return std::isfinite(value) && std::fabs(value) < kLongestFollow ? value : 0.0f;
}

} // namespace

Vec3 shoulder_follow(const FitRecord& record, const FitEntry& entry, const PoseView& pose) {
    if (!(entry.follow > 0) || record.shoulder_width == 0)
        return {0, 0, 0};
    const GameTransform* clavicle = pose.model(entry.follow_clavicle);
    const GameTransform* parent = pose.model(entry.follow_parent);
    if (clavicle == nullptr || parent == nullptr)
        return {0, 0, 0};
    const Vec3 along = unrotate(rotation_of(*parent), rotate(rotation_of(*clavicle), {1, 0, 0}));
    const Vec3 scale = scale_of(*parent);
    const float amount = record.shoulder_width * entry.follow;
    return {kept(unscaled(along.x, scale.x) * amount), kept(unscaled(along.y, scale.y) * amount),
            kept(unscaled(along.z, scale.z) * amount)};
}

} // namespace ampleform
