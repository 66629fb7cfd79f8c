/*
 * Measures how far bones stand from the pose the game gives them for the current belly fat, and
 * prints that and a walk as tables. Each measuring function asks the game for the skeleton anew,
 * so its result holds for the moment of the call and changes with the next frame or body value.
 */
#include "shown_skeleton.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iomanip>

namespace standin::demo {
namespace {

constexpr std::uint32_t kBellyFat = 0xEFC858C0;
constexpr float kMillimetres = 1000;
constexpr float kDegreesPerRadian = 57.29578f;

std::string lower_case(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Where the game posed the bone with her belly fat as it is now.
Float3 game_pose(const Game& game, PedId ped, const SkeletonView& view, int bone) {
    // A ped whose belly fat cannot be read is posed as if it were 0.
    return view.posed_at(bone, game.ped_body_value(ped, kBellyFat).value_or(0));
}

std::string place(const Float3& at) {
    char text[48];
    std::snprintf(text, sizeof text, "%7.4f %7.4f %7.4f", at[0], at[1], at[2]);
    return text;
}

float distance(const Float3& a, const Float3& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

} // namespace

Float3 fit_offset(const Game& game, PedId ped, const std::string& bone) {
    const SkeletonView view = game.skeleton(ped);
    const int index = view.bone(bone);
    const Float3 posed = game_pose(game, ped, view, index);
    const Float3 fitted = view.local(index);
    return {fitted[0] - posed[0], fitted[1] - posed[1], fitted[2] - posed[2]};
}

float fit_move(const Game& game, PedId ped, const std::string& bone) {
    // The empty braces make a zero vector, so the distance is the length of the offset.
    return distance(fit_offset(game, ped, bone), {});
}

std::optional<float> arm_turn_degrees(const Game& game, PedId ped) {
    const SkeletonView view = game.skeleton(ped);
    const auto found = std::ranges::find_if(view.setups, [](const BoneSetup& bone) {
        return lower_case(bone.name) == "skel_l_upperarm";
    });
    if (found == view.setups.end()) {
        return std::nullopt;
    }
    // The position in setups doubles as the bone's index in the view.
    const Float4 now = view.local_rotation(static_cast<int>(found - view.setups.begin()));
    const Float4& bind = found->rotation;
    // The dot product of two unit quaternions is the cosine of half the angle between them. The
    // absolute value is taken because a quaternion and its negative are the same turn. A cosine of
    // 0.9659 is a half angle of 15 degrees, so the arm is turned 30.
    const float cosine =
        std::fabs(now[0] * bind[0] + now[1] * bind[1] + now[2] * bind[2] + now[3] * bind[3]);
    // Rounding can lift the cosine just above 1, where acos would give NaN.
    return 2 * std::acos(std::fmin(cosine, 1.0f)) * kDegreesPerRadian;
}

void print_walk_table(const std::string& title, const std::vector<WalkFrame>& frames,
                      std::ostream& out) {
    out << title << '\n'
        << "    frame  she is    the game swings her arm  her arm turned  lower belly\n";
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const WalkFrame& frame = frames[i];
        // The dash stays when the skeleton had no arm joint to measure.
        char arm[16] = "     -";
        if (frame.arm_degrees) {
            std::snprintf(arm, sizeof arm, "%6.1f", *frame.arm_degrees);
        }
        char row[96];
        std::snprintf(row, sizeof row, "    %5zu  %-8s  %+17.1f deg  %10s deg  %+6.1f mm\n", i + 1,
                      frame.walking ? "walking" : "standing", frame.swung_out, arm, frame.belly_mm);
        out << row;
    }
    out << '\n';
}

void print_bone_table(const std::string& title, const Game& game, PedId ped, std::ostream& out) {
    const SkeletonView view = game.skeleton(ped);
    out << title << '\n'
        << "    " << std::left << std::setw(22) << "bone" << std::setw(26) << "as the game posed it"
        << std::setw(26) << "as the fit left it"
        << "moved\n";
    for (std::size_t i = 0; i < view.setups.size(); ++i) {
        const int bone = static_cast<int>(i);
        // Bones without a slot and the SKEL_ joints get no row. The prefix test minds case, unlike
        // the arm lookup above.
        if (view.slots[i] < 0 || view.setups[i].name.starts_with("SKEL_")) {
            continue;
        }
        const Float3 posed = game_pose(game, ped, view, bone);
        const Float3 fitted = view.local(bone);
        char moved[24];
        std::snprintf(moved, sizeof moved, "%5.1f mm", distance(posed, fitted) * kMillimetres);
        out << "    " << std::setw(22) << view.setups[i].name << std::setw(26) << place(posed)
            << std::setw(26) << place(fitted) << moved << '\n';
    }
    // std::left stays set on a stream, so right alignment is put back for whoever writes to it
    // next.
    out << std::right << '\n';
}

} // namespace standin::demo
