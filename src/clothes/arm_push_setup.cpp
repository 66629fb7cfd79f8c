#include "clothes/arm_push_setup.h"

#include "clothes/hip_points.h"
#include "clothes/rest_model.h"

namespace ampleform {
namespace {

constexpr float kCentimetre = 0.01f;
constexpr float kMillimetre = 0.001f;

struct ArmNames {
    const char* upper_arm;
    const char* forearm;
    const char* hand;
    const char* clavicle;
};
constexpr ArmNames kLeftArm{"skel_l_upperarm", "skel_l_forearm", "skel_l_hand", "skel_l_clavicle"};
constexpr ArmNames kRightArm{"skel_r_upperarm", "skel_r_forearm", "skel_r_hand", "skel_r_clavicle"};

std::array<bool, kHipBones> bones_used(std::span<const HipPoint> points) {
    std::array<bool, kHipBones> used{};
    for (const HipPoint& point : points)
        for (const HipPoint::Weight& weight : point.weights)
            if (weight.percent > 0 && weight.hip_bone < kHipBones)
                used[weight.hip_bone] = true;
    return used;
}

void clear(ArmPushSide& side) {
    side.arm_bones.fill(-1);
    side.hip_bones.fill(-1);
    side.valid = false;
    side.hip_terms.fill(HipTerm{{0, 0, 0}, 0});
    side.hip_term_bones.fill(0);
    side.hip_term_counts.fill(0);
}

void set_up_side(FitSkeleton& skeleton, ArmPushSide& side, BodySide body_side,
                 std::span<const HipPoint> points, const std::array<bool, kHipBones>& used) {
    clear(side);
    const ArmNames& arm = body_side == BodySide::left ? kLeftArm : kRightArm;
    side.arm_bones = {skeleton.bone_index(arm.upper_arm), skeleton.bone_index(arm.forearm),
                      skeleton.bone_index(arm.hand), skeleton.bone_index(arm.clavicle)};
    std::array<RestModel, kHipBones> rests{};
    for (std::size_t j = 0; j < kHipBones; ++j) {
        if (!used[j])
            continue;
        const std::int32_t bone = skeleton.bone_index(hip_bone_name(j, body_side));
        const std::optional<RestModel> rest =
            bone < 0 ? std::nullopt : rest_model_transform(skeleton, bone);
        if (!rest)
            return;
        side.hip_bones[j] = bone;
        rests[j] = *rest;
    }
    const float mirror = body_side == BodySide::left ? 1.0f : -1.0f;
    std::size_t term = 0;
    for (std::size_t p = 0; p < points.size(); ++p) {
        const HipPoint& point = points[p];
        const Vec3 at =
            Vec3{point.x * mirror, static_cast<float>(point.y), static_cast<float>(point.z)} *
            kMillimetre;
        for (const HipPoint::Weight& weight : point.weights) {
            if (weight.percent == 0)
                continue;
            const RestModel& rest = rests[weight.hip_bone];
            side.hip_terms[term] = {unrotate(rest.rotation, at - rest.position),
                                    static_cast<float>(weight.percent) * 0.01f};
            side.hip_term_bones[term] = weight.hip_bone;
            ++side.hip_term_counts[p];
            ++term;
        }
    }
    side.valid = true;
}

} // namespace

bool setup_arm_push(FitSkeleton& skeleton, FitRecord& record, float gap_cm, Character character) {
    if (gap_cm == kArmGapOff) {
        record.arm_gap = kArmGapOff;
        return true;
    }
    record.arm_gap = gap_cm * kCentimetre;
    const std::span<const HipPoint> points = hip_points_of(character);
    record.hip_points = points.empty() ? nullptr : points.data();
    const std::array<bool, kHipBones> used = bones_used(points);
    set_up_side(skeleton, record.arm_push[0], BodySide::left, points, used);
    set_up_side(skeleton, record.arm_push[1], BodySide::right, points, used);
    return record.arm_push[0].valid && record.arm_push[1].valid;
}

} // namespace ampleform
