// Turning an upper arm out from the body: the arms of a bigger body hang
// further out, and an arm pushed off a hip goes out at least as far as the
// push asks.
#pragma once

#include "clothes/fit_math.h"

namespace ampleform {

// Turns the upper arm's local rotation q away from the body to the angle that
// arms out asks for a hanging, straight arm (less for an arm raised forward
// or back, or bent at the elbow), and to at least least_angle_degrees + 1.5
// while a push asks for more than -90; true when it turned (and marked) q.
// A marked rotation is never turned again, so each pose the game computes,
// and every copy of it, is turned once.
bool arm_turn(Quat& upper_arm, const Quat& forearm, float side, float arms_out_radians,
              float least_angle_degrees);

} // namespace ampleform
