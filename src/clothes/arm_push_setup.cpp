/*
 * Turns a character's table of hip points into what the poses need to carry that surface, once for
 * each side of the body. The hip bones that carry weight are found first; each side then looks
 * them up, takes their rest transforms and rewrites every point as one term for each bone that
 * carries it, an offset in that bone's frame with a share. The boxes come last, as they are
 * gathered from the finished terms, their counts and the box axes. A side is cleared at the start
 * and marked valid only at the end, so an early return leaves it invalid.
 */
#include "clothes/arm_push_setup.h"

#include "clothes/hip_points.h"
#include "clothes/rest_model.h"

#include <algorithm>
#include <cmath>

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

// A bone whose weights are all zero stays unused, so a skeleton that lacks it can still have a
// valid side.
std::array<bool, kHipBones> bones_used(std::span<const HipPoint> points) {
    std::array<bool, kHipBones> used{};
    for (const HipPoint& point : points)
        for (const HipPoint::Weight& weight : point.weights)
            if (weight.percent > 0 && weight.hip_bone < kHipBones)
                used[weight.hip_bone] = true;
    return used;
}

// The boxes themselves can keep old values: with every start at 0 each row's range is empty, and
// an empty range never lets the skinning stop early.
void clear(ArmPushSide& side) {
    side.arm_bones.fill(-1);
    side.hip_bones.fill(-1);
    side.valid = false;
    side.hip_terms.fill(HipTerm{{0, 0, 0}, 0});
    side.hip_term_bones.fill(0);
    side.hip_term_counts.fill(0);
    side.hip_box_starts.fill(0);
    side.hip_box_axes = {};
}

// The offsets a hip bone carries of some rows, bounded on each axis.
struct OffsetBounds {
    Vec3 low{0, 0, 0}, high{0, 0, 0};
    bool used = false;
    // The first offset replaces both bounds, as the zeros they start from would otherwise stretch
    // the box to the bone's joint.
    void add(const Vec3& at) {
        low = used ? Vec3{std::min(low.x, at.x), std::min(low.y, at.y), std::min(low.z, at.z)} : at;
        high = used ? Vec3{std::max(high.x, at.x), std::max(high.y, at.y), std::max(high.z, at.z)}
                    : at;
        used = true;
    }
};

// The boxes of each row from the second on, with the rows below it, gathered
// from the last row up; none when they do not all fit.
void box_rows(ArmPushSide& side) {
    // Running sums: row r owns the terms from first_term[r] up to first_term[r + 1]. Rows of 16
    // and 12 terms give 0, 16, 28.
    std::array<std::size_t, kHipRows + 1> first_term{};
    for (std::size_t r = 0; r < kHipRows; ++r) {
        first_term[r + 1] = first_term[r];
        for (std::size_t i = 0; i < kHipRowPoints; ++i)
            first_term[r + 1] += side.hip_term_counts[kHipRowPoints * r + i];
    }
    std::array<std::array<OffsetBounds, kHipBones>, kHipRows> below{};
    // Runs from the last row down to row 1. Row 0 needs no box, since it is skinned before any box
    // is asked for.
    for (std::size_t r = kHipRows; r-- > 1;) {
        if (r + 1 < kHipRows)
            below[r] = below[r + 1];
        for (std::size_t t = first_term[r]; t < first_term[r + 1]; ++t) {
            const std::size_t bone = side.hip_term_bones[t];
            const Vec3& offset = side.hip_terms[t].offset;
            const auto along = [&](std::size_t axis) {
                const std::array<float, 4>& a = side.hip_box_axes[bone][axis];
                return a[0] * offset.x + a[1] * offset.y + a[2] * offset.z;
            };
            const Vec3 at{along(0), along(1), along(2)};
            // A rest rotation of no length gives no axes to bound along.
            if (!(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z))) {
                // Without boxes every row is skinned, which costs time but changes no result, so
                // the side can still become valid.
                side.hip_box_starts.fill(0);
                return;
            }
            below[r][bone].add(at);
        }
    }
    std::size_t box = 0;
    for (std::size_t r = 1; r < kHipRows; ++r) {
        side.hip_box_starts[r] = static_cast<std::uint8_t>(box);
        for (std::size_t j = 0; j < kHipBones; ++j) {
            const OffsetBounds& bounds = below[r][j];
            if (!bounds.used)
                continue;
            // All or nothing: a set cut short would miss a bone, and rows still within reach could
            // be taken for out of reach.
            if (box == kMaxHipBoxes) {
                side.hip_box_starts.fill(0);
                return;
            }
            // Bounds of 0.02 and 0.06 on an axis become centre 0.04 and half 0.02.
            const Vec3 centre = (bounds.low + bounds.high) * 0.5f;
            const Vec3 half = (bounds.high - bounds.low) * 0.5f;
            side.hip_boxes[box] = {{centre.x, centre.y, centre.z, 0}, {half.x, half.y, half.z, 0}};
            side.hip_box_bones[box++] = static_cast<std::uint8_t>(j);
        }
    }
    // Closes the last row's range, which ends where a next row would start.
    side.hip_box_starts[kHipRows] = static_cast<std::uint8_t>(box);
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
        // From a unit rotation, so that the axes are square to each other
        // and an offset is the sum of its lengths along them.
        const Quat& q = rest->rotation;
        const float norm = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        const Quat unit{q.x / norm, q.y / norm, q.z / norm, q.w / norm};
        constexpr std::array<Vec3, 3> kModelAxes = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        for (std::size_t a = 0; a < kModelAxes.size(); ++a) {
            // The model's axes as the bone sees them at rest, so the box lies along the body
            // however the bone itself is turned.
            const Vec3 axis = unrotate(unit, kModelAxes[a]);
            side.hip_box_axes[j][a] = {axis.x, axis.y, axis.z, 0};
        }
    }
    // The table holds the left side; the right negates x, so 120 mm becomes 0.12 m on the left and
    // -0.12 m on the right.
    const float mirror = body_side == BodySide::left ? 1.0f : -1.0f;
    std::size_t term = 0;
    for (std::size_t p = 0; p < points.size(); ++p) {
        const HipPoint& point = points[p];
        const Vec3 at =
            Vec3{point.x * mirror, static_cast<float>(point.y), static_cast<float>(point.z)} *
            kMillimetre;
        for (const HipPoint::Weight& weight : point.weights) {
            // Skipped weights take no slot: the skinning walks the terms in one unbroken run,
            // guided only by each point's count.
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
    box_rows(side);
    side.valid = true;
}

} // namespace

// The off value is compared before scaling and leaves both sides as they were. Otherwise a gap of
// 2.5 is kept as 0.025 metres, and the record points into the character's table without copying
// it.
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
    // Both sides have been set up by now, so one failing does not keep the other from being valid.
    return record.arm_push[0].valid && record.arm_push[1].valid;
}

} // namespace ampleform
