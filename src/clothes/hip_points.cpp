#include "clothes/hip_points.h"

#include <array>
#include <cstdint>

namespace ampleform {
namespace {

// The hip bones by their place in the points' weights, left side.
constexpr std::array<std::string_view, kHipBones> kLeftHipBones = {
    "bm_l_hamstrings",  "bm_l_pelvis",    "bm_l_quadriceps", "bm_l_rearspine0", "bm_l_spine0",
    "bm_l_spine1",      "bm_l_thigh",     "bm_l_thighinner", "bm_rearspine1",   "bm_stomach",
    "bm_stomach_l_low", "bm_stomach_low", "bm_pelvisfront",  "bm_pelvisrear",   "mh_l_butt",
    "mh_l_hipfront",    "mh_l_hipside",   "mh_l_knee",       "mh_l_kneecrease", "mh_l_thigh",
    "rb_l_thigh02",     "rb_l_thigh03"};

struct BoneName {
    std::array<char, 24> text{};
    std::size_t length = 0;
};

// The right side's name: every "_l_" becomes "_r_".
constexpr BoneName right_side_of(std::string_view left) {
    BoneName name;
    name.length = left.size();
    for (std::size_t i = 0; i < left.size(); ++i)
        name.text[i] = left[i];
    for (std::size_t i = 0; i + 2 < left.size(); ++i)
        if (left[i] == '_' && left[i + 1] == 'l' && left[i + 2] == '_')
            name.text[i + 1] = 'r';
    return name;
}

constexpr std::array<BoneName, kHipBones> kRightHipBones = [] {
    std::array<BoneName, kHipBones> names{};
    for (std::size_t j = 0; j < kHipBones; ++j)
        names[j] = right_side_of(kLeftHipBones[j]);
    return names;
}();

enum HipBone : std::uint8_t {
    hamstrings,
    pelvis,
    quadriceps,
    rear_spine0,
    spine0,
    spine1,
    thigh,
    thigh_inner,
    rear_spine1,
    stomach,
    stomach_side_low,
    stomach_low,
    pelvis_front,
    pelvis_rear,
    butt,
    hip_front,
    hip_side,
    knee,
    knee_crease,
    thigh_muscle,
    thigh02,
    thigh03,
};

// How the table is made. Each row is a loop at one height: from the front
// (point 0) a quarter ellipse runs out to the side (point 3, where the row is
// widest, at y = 0), a second quarter ellipse runs on to the back (point 7);
// the front's points lie 30 degrees apart on theirs, the back's 22.5. A row
// is given by its height, the side's x, and the depth and x of its front and
// back ends, in millimetres: the waist above the pelvis, the hips, the butt
// at its fullest in rows 2 to 4, then the thigh narrowing to above the knee.
// The points' weights go by row and by where they lie round the row: the
// front's two points, the side's three, the back's three, each on the bones
// that lie under that part of the surface.
struct RowShape {
    std::int16_t z;
    float side_x;
    float front_y, front_x;
    float back_y, back_x;
};

struct Around {
    bool front;
    float out;   // how far from the end's x towards the side's
    float depth; // how much of the end's depth
};
constexpr std::array<Around, kHipRowPoints> kAround = {{
    {true, 0.0f, 1.0f},
    {true, 0.5f, 0.8660254f},
    {true, 0.8660254f, 0.5f},
    {true, 1.0f, 0.0f},
    {false, 0.9238795f, 0.3826834f},
    {false, 0.7071068f, 0.7071068f},
    {false, 0.3826834f, 0.9238795f},
    {false, 0.0f, 1.0f},
}};

constexpr std::array<RowShape, kHipRows> kJasonRows = {{
    {18, 170, -109, 80, 110, 60},
    {-32, 185, -105, 85, 125, 65},
    {-82, 195, -100, 90, 135, 70},
    {-132, 198, -100, 95, 140, 75},
    {-182, 197, -95, 100, 130, 85},
    {-232, 195, -90, 105, 115, 95},
    {-292, 194, -85, 110, 100, 100},
    {-352, 193, -80, 115, 90, 105},
    {-412, 192, -75, 120, 80, 110},
}};

constexpr std::array<RowShape, kHipRows> kLuciaRows = {{
    {18, 150, -100, 70, 105, 55},
    {-32, 175, -98, 80, 125, 60},
    {-82, 192, -95, 90, 140, 68},
    {-132, 198, -95, 95, 140, 75},
    {-182, 196, -92, 100, 128, 85},
    {-232, 190, -88, 105, 112, 92},
    {-292, 185, -84, 108, 100, 98},
    {-352, 180, -80, 110, 90, 102},
    {-412, 175, -76, 112, 82, 106},
}};

using Weights = std::array<HipPoint::Weight, kHipPointWeights>;
enum Part { front_part, side_part, back_part };
constexpr std::size_t kParts = 3;

constexpr Part part_of(std::size_t point) {
    return point <= 1 ? front_part : point <= 4 ? side_part : back_part;
}

// Front, side and back of each row.
constexpr std::array<std::array<Weights, kParts>, kHipRows> kRowWeights = {{
    {{{{{stomach, 43}, {stomach_side_low, 25}, {pelvis_front, 18}, {hip_front, 14}}},
      {{{spine0, 40}, {hip_side, 25}, {pelvis, 20}, {spine1, 15}}},
      {{{rear_spine0, 45}, {rear_spine1, 25}, {pelvis_rear, 20}, {spine0, 10}}}}},
    {{{{{stomach_side_low, 35}, {stomach_low, 30}, {pelvis_front, 20}, {hip_front, 15}}},
      {{{pelvis, 45}, {hip_side, 35}, {spine0, 20}}},
      {{{pelvis_rear, 40}, {rear_spine0, 30}, {butt, 20}, {pelvis, 10}}}}},
    {{{{{pelvis_front, 35}, {hip_front, 35}, {stomach_low, 15}, {quadriceps, 15}}},
      {{{hip_side, 50}, {pelvis, 35}, {thigh, 15}}},
      {{{butt, 55}, {pelvis_rear, 30}, {pelvis, 15}}}}},
    {{{{{hip_front, 40}, {quadriceps, 35}, {pelvis_front, 15}, {thigh, 10}}},
      {{{hip_side, 40}, {thigh, 40}, {pelvis, 20}}},
      {{{butt, 60}, {hamstrings, 25}, {pelvis_rear, 15}}}}},
    {{{{{quadriceps, 55}, {thigh, 25}, {hip_front, 15}, {thigh_inner, 5}}},
      {{{thigh, 68}, {thigh02, 14}, {hip_side, 12}, {thigh03, 6}}},
      {{{butt, 40}, {hamstrings, 40}, {thigh, 20}}}}},
    {{{{{quadriceps, 50}, {thigh_muscle, 25}, {thigh, 15}, {thigh02, 10}}},
      {{{thigh, 50}, {thigh_muscle, 25}, {thigh02, 25}}},
      {{{hamstrings, 55}, {butt, 20}, {thigh_muscle, 15}, {thigh, 10}}}}},
    {{{{{quadriceps, 45}, {thigh02, 30}, {thigh_muscle, 15}, {thigh_inner, 10}}},
      {{{thigh02, 45}, {thigh, 30}, {thigh_muscle, 15}, {thigh03, 10}}},
      {{{hamstrings, 60}, {thigh02, 25}, {thigh_muscle, 15}}}}},
    {{{{{quadriceps, 40}, {thigh03, 35}, {thigh02, 15}, {knee, 10}}},
      {{{thigh03, 50}, {thigh02, 30}, {thigh, 10}, {knee, 10}}},
      {{{hamstrings, 55}, {thigh03, 30}, {knee_crease, 15}}}}},
    {{{{{knee, 45}, {thigh03, 35}, {quadriceps, 20}}},
      {{{thigh03, 69}, {knee, 13}, {thigh02, 11}, {knee_crease, 5}, {thigh, 2}}},
      {{{knee_crease, 40}, {thigh03, 35}, {hamstrings, 25}}}}},
}};

constexpr std::int16_t millimetres(float value) {
    return static_cast<std::int16_t>(value < 0 ? value - 0.5f : value + 0.5f);
}

constexpr std::array<HipPoint, kHipPoints> points_of(const std::array<RowShape, kHipRows>& rows) {
    std::array<HipPoint, kHipPoints> points{};
    for (std::size_t r = 0; r < kHipRows; ++r) {
        const RowShape& row = rows[r];
        for (std::size_t i = 0; i < kHipRowPoints; ++i) {
            const Around& around = kAround[i];
            const float end_x = around.front ? row.front_x : row.back_x;
            const float end_y = around.front ? row.front_y : row.back_y;
            HipPoint& point = points[kHipRowPoints * r + i];
            point.x = millimetres(end_x + (row.side_x - end_x) * around.out);
            point.y = millimetres(end_y * around.depth);
            point.z = row.z;
            point.weights = kRowWeights[r][part_of(i)];
        }
    }
    return points;
}

constexpr std::array<HipPoint, kHipPoints> kJasonPoints = points_of(kJasonRows);
constexpr std::array<HipPoint, kHipPoints> kLuciaPoints = points_of(kLuciaRows);

} // namespace

std::span<const HipPoint> hip_points_of(Character character) {
    switch (character) {
    case Character::jason:
        return kJasonPoints;
    case Character::lucia:
        return kLuciaPoints;
    case Character::none:
        break;
    }
    return {};
}

std::string_view hip_bone_name(std::size_t j, BodySide side) {
    if (side == BodySide::left)
        return kLeftHipBones[j];
    return {kRightHipBones[j].text.data(), kRightHipBones[j].length};
}

} // namespace ampleform
