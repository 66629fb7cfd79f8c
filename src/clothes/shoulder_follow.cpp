/*
 * Fills a place in the clavicle cache on a miss; the two places are replaced in turn.
 */
#include "clothes/shoulder_follow.h"

namespace ampleform {

const ShoulderFollows::Clavicle& ShoulderFollows::look_up(std::int32_t bone) {
    Clavicle& clavicle = clavicles_[replaced_next_];
    replaced_next_ = (replaced_next_ + 1) % clavicles_.size();
    clavicle.bone = bone;
    const GameTransform* posed = pose_.model(bone);
    // A bone without a transform is cached too.
    clavicle.posed = posed != nullptr;
    if (posed != nullptr)
        clavicle.along = rotate(rotation_of(*posed), {1, 0, 0});
    return clavicle;
}

} // namespace ampleform
