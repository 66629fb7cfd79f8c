#include "shown_skeleton.h"

#include <cmath>
#include <cstdio>
#include <iomanip>

namespace standin::demo {
namespace {

constexpr std::uint32_t kBellyFat = 0xEFC858C0;
constexpr float kMillimetres = 1000;

// Where the game posed the bone with her belly fat as it is now.
Float3 game_pose(const Game& game, PedId ped, const SkeletonView& view, int bone) {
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

float fit_move(const Game& game, PedId ped, const std::string& bone) {
    const SkeletonView view = game.skeleton(ped);
    const int index = view.bone(bone);
    return distance(view.local(index), game_pose(game, ped, view, index));
}

void print_bone_table(const std::string& title, const Game& game, PedId ped, std::ostream& out) {
    const SkeletonView view = game.skeleton(ped);
    out << title << '\n'
        << "    " << std::left << std::setw(22) << "bone" << std::setw(26) << "as the game posed it"
        << std::setw(26) << "as the fit left it"
        << "moved\n";
    for (std::size_t i = 0; i < view.setups.size(); ++i) {
        const int bone = static_cast<int>(i);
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
    out << std::right << '\n';
}

} // namespace standin::demo
