// A body for the arms' push: every hip bone of both sides under a turned
// pelvis, and two arms hanging from their clavicles (in the left clavicle's
// frame the arm hangs along +z, in the right's along -z, both with x
// outward), with its skeleton for a rebuild and a pose of it, the arms posed
// as asked.
#pragma once

#include "clothes/hip_points.h"
#include "clothes/rest_model.h"
#include "fake_pose.h"
#include "fit_skeleton_fake.h"

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace ampleform::testing {

inline constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180.0f;

inline Quat about(const Vec3& axis, float degrees) {
    const float half = degrees * kRadiansPerDegree / 2;
    return {axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half),
            std::cos(half)};
}

inline FakeBone child(std::string name, std::string parent, Vec3 rest, Quat rotation = {}) {
    FakeBone bone{std::move(name), rest};
    bone.parent = std::move(parent);
    bone.rotation = rotation;
    return bone;
}

inline constexpr Vec3 kLeftShoulder{0.2f, 0, 0.45f};
inline const Quat kLeftClavicle = about({1, 0, 0}, 180);
inline const Quat kRightClavicle = about({0, 0, 1}, 180);
inline constexpr float kUpperArm = 0.28f;
inline constexpr float kForearmAndHand = 0.25f;

struct HipBody {
    std::vector<FakeBone> bones;
    std::vector<std::string> names;

    std::int32_t index(const std::string& name) const {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return static_cast<std::int32_t>(i);
        return -1;
    }
    void add(FakeBone bone) {
        names.push_back(bone.name);
        bones.push_back(std::move(bone));
    }
};

inline HipBody hip_body(const std::string& leave_out = "") {
    HipBody body;
    body.add(child("skel_root", "", {0, 0, 0}));
    body.add(child("skel_pelvis", "skel_root", {0, 0.02f, -0.05f}, about({0, 0, 1}, 20)));
    std::set<std::string> seen;
    for (const BodySide side : {BodySide::left, BodySide::right})
        for (std::size_t j = 0; j < kHipBones; ++j) {
            const std::string name(hip_bone_name(j, side));
            if (name == leave_out || !seen.insert(name).second)
                continue;
            const float spread = static_cast<float>(j) * 0.01f;
            body.add(child(name, "skel_pelvis", {spread, -spread, -0.1f - spread},
                           about({1, 0, 0}, static_cast<float>(j) * 4)));
        }
    body.add(child("skel_l_clavicle", "skel_root", {0.05f, 0, 0.45f}, kLeftClavicle));
    body.add(child("skel_l_upperarm", "skel_l_clavicle", {0.15f, 0, 0}));
    body.add(child("skel_l_forearm", "skel_l_upperarm", {kUpperArm, 0, 0}));
    body.add(child("skel_l_hand", "skel_l_forearm", {kForearmAndHand, 0, 0}));
    body.add(child("skel_r_clavicle", "skel_root", {-0.05f, 0, 0.45f}, kRightClavicle));
    body.add(child("skel_r_upperarm", "skel_r_clavicle", {0.15f, 0, 0}));
    body.add(child("skel_r_forearm", "skel_r_upperarm", {kUpperArm, 0, 0}));
    body.add(child("skel_r_hand", "skel_r_forearm", {kForearmAndHand, 0, 0}));
    return body;
}

// How the arms are posed.
struct ArmPose {
    float left_angle = 0;    // degrees out from hanging
    float left_raise = 0;    // degrees forward
    float left_elbow = 0;    // degrees the forearm bends forward
    float left_elbow_in = 0; // degrees it bends in towards the body
    float right_angle = 0;
    Vec3 left_shift{0, 0, 0}; // the left shoulder moved off its place
};

class HipScene {
  public:
    explicit HipScene(const std::string& leave_out = "")
        : body(hip_body(leave_out)), skeleton({{body.bones}}),
          pose(static_cast<int>(body.names.size())) {}

    // Every bone where it rests, the arms as asked, all moved together by turn
    // (about the vertical) and shift.
    void pose_as(const ArmPose& arms, const Quat& turn = {}, const Vec3& shift = {0, 0, 0}) {
        auto place = [&](std::int32_t bone, const Quat& rotation, const Vec3& position) {
            pose.place(bone, turn * rotation, rotate(turn, position) + shift);
        };
        for (std::size_t i = 0; i < body.names.size(); ++i) {
            const RestModel rest = *rest_model_transform(skeleton, static_cast<std::int32_t>(i));
            place(static_cast<std::int32_t>(i), rest.rotation, rest.position);
        }
        place_arm("skel_l_", kLeftClavicle, kLeftShoulder + arms.left_shift, 1, arms.left_angle,
                  arms.left_raise, arms.left_elbow, arms.left_elbow_in, place);
        place_arm("skel_r_", kRightClavicle, {-kLeftShoulder.x, 0, kLeftShoulder.z}, -1,
                  arms.right_angle, 0, 0, 0, place);
    }

    template <typename Place>
    void place_arm(const std::string& prefix, const Quat& clavicle, const Vec3& shoulder,
                   float side, float angle, float raise, float elbow, float elbow_in,
                   Place& place) {
        const float a = angle * kRadiansPerDegree;
        const float r = raise * kRadiansPerDegree;
        const Vec3 upper{std::sin(a) * std::cos(r), std::sin(r), side * std::cos(a) * std::cos(r)};
        const float b = (raise + elbow) * kRadiansPerDegree;
        const float c = (angle - elbow_in) * kRadiansPerDegree;
        const Vec3 lower{std::sin(c) * std::cos(b), std::sin(b), side * std::cos(c) * std::cos(b)};
        const Vec3 elbow_at = shoulder + rotate(clavicle, upper * kUpperArm);
        place(body.index(prefix + "clavicle"), clavicle, shoulder);
        place(body.index(prefix + "upperarm"), clavicle, shoulder);
        place(body.index(prefix + "forearm"), clavicle, elbow_at);
        place(body.index(prefix + "hand"), clavicle,
              elbow_at + rotate(clavicle, lower * kForearmAndHand));
    }

    HipBody body;
    FakeSkeleton skeleton;
    FakePose pose;
};

} // namespace ampleform::testing
