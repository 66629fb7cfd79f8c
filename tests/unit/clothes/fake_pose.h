// A pose for the pose hook's steps, laid out as the game keeps it: the local
// transforms, one more, the model-space ones, then each bone's slot (slots run
// backwards, so a bone's slot is never its index).
#pragma once

#include "clothes/pose_view.h"

#include <cstdint>
#include <vector>

namespace ampleform::testing {

class FakePose {
  public:
    explicit FakePose(int bones)
        : transforms_(2 * static_cast<std::size_t>(bones) + 1),
          slots_(static_cast<std::size_t>(bones)) {
        for (GameTransform& transform : transforms_)
            set_unit(transform);
        for (int i = 0; i < bones; ++i)
            slots_[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(bones - 1 - i);
    }

    GameTransform& local(int bone) { return transforms_[slot(bone)]; }
    GameTransform& model(int bone) { return transforms_[slots_.size() + 1 + slot(bone)]; }
    void place(int bone, const Quat& rotation, const Vec3& position,
               const Vec3& scale = {1, 1, 1}) {
        GameTransform& at = model(bone);
        set_rotation(at, rotation);
        set_translation(at, position);
        set_scale(at, scale);
    }
    // The bone has no transform in this pose.
    void drop(int bone) { slots_[static_cast<std::size_t>(bone)] = -1; }

    PoseView view() {
        return {transforms_.data(), slots_.data(), static_cast<std::uint32_t>(slots_.size()),
                static_cast<std::int32_t>(slots_.size())};
    }

  private:
    std::size_t slot(int bone) const {
        return static_cast<std::size_t>(slots_.at(static_cast<std::size_t>(bone)));
    }
    static void set_unit(GameTransform& transform) {
        transform = {};
        transform.rotation[3] = 1;
        transform.scale[0] = transform.scale[1] = transform.scale[2] = 1;
    }

    std::vector<GameTransform> transforms_;
    std::vector<std::int16_t> slots_;
};

} // namespace ampleform::testing
