#include "arm_motion.h"

#include <cmath>
#include <numbers>

namespace standin {
namespace {

constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180;

Float4 about(const Float3& axis, float degrees) {
    const float half = degrees * kRadiansPerDegree / 2;
    const float s = std::sin(half);
    return {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(half)};
}

// In the clavicle's frame: x outward, hanging along z for the left arm and
// -z for the right, forward along y for both (the body's front is its -y). The upper arm's own y is
// the clavicle's, so the forearm bends in the plane the arm swings in.
void add_arm(Motion& motion, const SkeletonView& view, const char* upper_arm, const char* forearm,
             float side, const ArmSwing& swing) {
    const Float4 out = about({0, 1, 0}, side * swing.out);
    const Float4 raised = about({1, 0, 0}, -side * swing.raise);
    motion.turns.emplace_back(view.bone(upper_arm), compose(out, raised));
    motion.turns.emplace_back(view.bone(forearm), about({0, 1, 0}, -side * swing.elbow));
}

} // namespace

Motion arms_moved(const SkeletonView& view, const ArmSwing& left, const ArmSwing& right,
                  Float3 root_offset) {
    Motion motion;
    motion.root_offset = root_offset;
    add_arm(motion, view, "skel_l_upperarm", "skel_l_forearm", 1, left);
    add_arm(motion, view, "skel_r_upperarm", "skel_r_forearm", -1, right);
    return motion;
}

ArmSwing arm_swing_at(float seconds) {
    constexpr float kPhase = kArmCycleSeconds / 3;
    const float t = std::fmod(seconds, kArmCycleSeconds);
    ArmSwing swing;
    if (t >= 2 * kPhase)
        swing.raise = 80 * std::sin(std::numbers::pi_v<float> * (t - 2 * kPhase) / kPhase);
    else if (t >= kPhase)
        swing.out = -30 * std::sin(std::numbers::pi_v<float> * (t - kPhase) / kPhase);
    return swing;
}

} // namespace standin
