/*
 * Recurses from a bone up to its root and composes the rest transforms on the way back, so a
 * failure anywhere on the chain empties the whole result.
 */
#include "clothes/rest_model.h"

namespace ampleform {
namespace {

// Depth starts at 0, so a chain of 25 bones still resolves and a 26th gives nothing.
constexpr int kDeepestChain = 24;

} // namespace

std::optional<RestModel> rest_model_transform(FitSkeleton& skeleton, std::int32_t bone, int depth) {
    if (depth > kDeepestChain)
        return std::nullopt;
    const std::optional<FitBone> record = bone_at(skeleton, bone);
    if (!record || !is_finite(record->rest_rotation) || !is_finite(record->rest_translation))
        return std::nullopt;
    const std::int32_t parent = skeleton.parent_of(bone);
    if (parent < 0 || parent == bone)
        return RestModel{record->rest_rotation, record->rest_translation};
    const std::optional<RestModel> base = rest_model_transform(skeleton, parent, depth + 1);
    if (!base)
        return std::nullopt;
    return RestModel{base->rotation * record->rest_rotation,
                     base->position + rotate(base->rotation, record->rest_translation)};
}

} // namespace ampleform
