/*
 * Holds the tables of sliders and range settings and the lookups over them. The tables are
 * compile-time constants, so lookups need no lock and the pointers and spans handed out stay
 * valid. Lookups by key walk the short tables, while those by control id use a second table
 * derived from the sliders and sorted for binary search. shown_value joins a shape to the tables
 * by supplying the default of a key the shape does not hold.
 */
#include "shapes/slider_catalogue.h"

#include <algorithm>
#include <array>

namespace ampleform {
namespace {

// The values index kGroupTitles, so the order must match its first six titles; kFaceGroup and
// kPoseGroup follow as 6 and 7.
enum Group { chest, belly_and_waist, hips_and_butt, legs, arms_and_shoulders, back_and_neck };

constexpr SliderKind shape = SliderKind::shape;
constexpr SliderKind fat = SliderKind::fat;
constexpr SliderKind muscle = SliderKind::muscle;

// The order here is the order of the file and the pages. Where there are two controls, a positive
// setting raises the first and a negative one the second. kSliderCount must equal the number of
// rows: with too few rows the array would compile and end in empty ones whose key is null.
constexpr std::array<SliderRow, kSliderCount> kSliderRows{{
    {"body.chest_fat", 0xFBC18785, 0x47164EB7, fat, chest, "Chest Fat"},
    {"body.chest_muscle", 0xF8CA1901, 0, muscle, chest, "Chest Muscle"},
    {"body.breast_size", 0x377B0101, 0x48F90678, shape, chest, "Breast Size"},
    {"body.breast_height", 0xF9BC636E, 0x12B6DD5F, shape, chest, "Breast Height"},
    {"body.breast_spacing", 0xB3E7142F, 0x36C800C8, shape, chest, "Breast Spacing"},
    {"body.breast_round", 0x8A7D0C78, 0xB2EFCB7F, shape, chest, "Breast Roundness"},
    {"body.cleavage", 0xF9DC7B4C, 0xC7717EDF, shape, chest, "Cleavage"},
    {"body.chest_height", 0xA064C82B, 0x9B89A2B0, shape, chest, "Chest Height"},
    {"body.belly_fat", 0xEFC858C0, 0x74A5940E, fat, belly_and_waist, "Belly Fat"},
    {"body.belly_muscle", 0x860A629A, 0, muscle, belly_and_waist, "Belly Muscle"},
    {"body.belly_round", 0xA1AEDE2A, 0, shape, belly_and_waist, "Belly Roundness"},
    {"body.love_handles", 0xB0C81E7F, 0x9FFEC641, fat, belly_and_waist, "Love Handles"},
    {"body.love_handles_muscle", 0x3F088CD7, 0, muscle, belly_and_waist, "Love Handles Muscle"},
    {"body.hip_fat", 0x0978BF99, 0x596B89F1, fat, hips_and_butt, "Hip Fat"},
    {"body.hip_muscle", 0xFC1AAED3, 0, muscle, hips_and_butt, "Hip Muscle"},
    {"body.hip_width", 0x6C83D62B, 0, shape, hips_and_butt, "Hip Width"},
    {"body.hip_height", 0xA64A2B22, 0xEE16A69C, shape, hips_and_butt, "Hip Height"},
    {"body.butt_fat", 0xB65F7951, 0x1D70BFC2, fat, hips_and_butt, "Butt Fat"},
    {"body.butt_muscle", 0x2267FEEB, 0, muscle, hips_and_butt, "Butt Muscle"},
    {"body.butt_size", 0x5A502AE2, 0, shape, hips_and_butt, "Butt Size"},
    {"body.thigh_fat", 0x525A6395, 0x7636CA63, fat, legs, "Thigh Fat"},
    {"body.thigh_muscle", 0x9E37DC2E, 0, muscle, legs, "Thigh Muscle"},
    {"body.calf_fat", 0x4C92B04A, 0xB3925C52, fat, legs, "Calf Fat"},
    {"body.calf_muscle", 0x798AA11F, 0, muscle, legs, "Calf Muscle"},
    {"body.shoulder_fat", 0x6D8264CA, 0xFB039566, fat, arms_and_shoulders, "Shoulder Fat"},
    {"body.shoulder_muscle", 0xAB82DA7B, 0, muscle, arms_and_shoulders, "Shoulder Muscle"},
    {"body.upper_arm_fat", 0xC8A41369, 0x5A7029E5, fat, arms_and_shoulders, "Upper Arm Fat"},
    {"body.upper_arm_muscle", 0x37657A6B, 0, muscle, arms_and_shoulders, "Upper Arm Muscle"},
    {"body.biceps", 0xC0FD5915, 0, muscle, arms_and_shoulders, "Biceps"},
    {"body.triceps", 0xA981E727, 0, muscle, arms_and_shoulders, "Triceps"},
    {"body.forearm_fat", 0x7E5F130B, 0x49C5AC98, fat, arms_and_shoulders, "Forearm Fat"},
    {"body.forearm_muscle", 0x33C4E1EA, 0, muscle, arms_and_shoulders, "Forearm Muscle"},
    {"body.back_fat", 0x722B3991, 0xE79422CF, fat, back_and_neck, "Back Fat"},
    {"body.back_muscle", 0x083E8443, 0, muscle, back_and_neck, "Back Muscle"},
    {"body.neck_fat", 0x334633C1, 0xEFC4DBFF, fat, back_and_neck, "Neck Fat"},
    {"body.neck_muscle", 0x97D111CF, 0, muscle, back_and_neck, "Neck Muscle"},
}};

// File limits and page limits differ on purpose in places: a file may hold a weight up to 2000
// while the page stops at 600. The arm gaps' page starts at the marker, one step below the file's
// lowest real gap of -10. Rows with integer_slider set have a %d format and the others a %f one,
// and the two must be changed together.
constexpr std::array<RangeRow, kRangeCount> kRangeRows{{
    {"face.cheeks", "Cheeks", kFaceGroup, -200, 200, 0, 200, 1, "%d%%", true, 0},
    {"face.jaw", "Jowls", kFaceGroup, -200, 200, 0, 200, 1, "%d%%", true, 0},
    {"face.chin", "Double Chin", kFaceGroup, -200, 200, 0, 200, 1, "%d%%", true, 0},
    {"fit.shoulder_w", "Shoulder Width", kPoseGroup, 0, 10, 0, 10, 0.25f, "%.2f cm", false, 0},
    {"fit.arms_out", "Arms Out", kPoseGroup, 0, 30, 0, 30, 0.5f, "%.1f deg", false, 0},
    {"fit.arm_gap", "Arm Gap With Muscle", kPoseGroup, -10, 15, kNeverPushedMarker, 15, 1, "%d cm",
     true, kNeverPushedMarker},
    {"fit.arm_gap_no_muscle", "Arm Gap Without Muscle", kPoseGroup, -10, 15, kNeverPushedMarker, 15,
     1, "%d cm", true, kNeverPushedMarker},
    {"physics.belly", "Belly Swing", kPoseGroup, 0, 200, 0, 200, 1, "%d%%", true, 0},
    {"physics.belly_soft", "Belly Softness", kPoseGroup, 0, 100, 0, 100, 1, "%d%%", true, 50},
    {"physics.belly_rest", "Belly Settling", kPoseGroup, 0, 100, 0, 100, 1, "%d%%", true, 50},
    {"stats.weight", "Weight", kPoseGroup, 0, 2000, 0, 600, 1, "%d lb", true, 0},
}};

constexpr const char* kGroupTitles[kGroupCount] = {"Chest", "Belly and Waist",      "Hips and Butt",
                                                   "Legs",  "Arms and Shoulders",   "Back and Neck",
                                                   "Face",  "Pose, Physics, Weight"};

// Every first and second control with its row, sorted by id: the setter hook
// looks controls up here for every value the game sets, on every thread.
struct ControlRow {
    ControlId id;
    // An index into kSliderRows; a byte is enough for 36 rows but would wrap past 256.
    std::uint8_t row;
};

// One entry for each row and one more for each second control: 36 rows, 19 of them with two, make
// 55. Counted from the table, so the array below is filled exactly.
constexpr std::size_t kControlCount = [] {
    std::size_t count = 0;
    for (const SliderRow& row : kSliderRows)
        count += row.second != 0 ? 2 : 1;
    return count;
}();

// Made at compile time, so it is complete before any thread can ask and is never written
// afterwards.
constexpr std::array<ControlRow, kControlCount> kControlRows = [] {
    std::array<ControlRow, kControlCount> controls{};
    std::size_t next = 0;
    for (std::size_t row = 0; row < kSliderRows.size(); ++row) {
        const auto index = static_cast<std::uint8_t>(row);
        controls[next++] = {kSliderRows[row].first, index};
        // A 0 stands for no second control and must stay out, or the entries would outnumber the
        // array.
        if (kSliderRows[row].second != 0)
            controls[next++] = {kSliderRows[row].second, index};
    }
    // slider_of_control searches by halves and would miss controls if the ids were not in rising
    // order.
    std::sort(controls.begin(), controls.end(),
              [](const ControlRow& a, const ControlRow& b) { return a.id < b.id; });
    return controls;
}();

const SliderRow* slider_of_key(std::string_view key) {
    const auto row = std::find_if(kSliderRows.begin(), kSliderRows.end(),
                                  [key](const SliderRow& r) { return key == r.key; });
    return row == kSliderRows.end() ? nullptr : &*row;
}

} // namespace

std::span<const SliderRow> slider_rows() {
    return kSliderRows;
}

const SliderRow* slider_of_control(ControlId id) {
    if (id == 0)
        return nullptr; // 0 marks a missing second control
    // lower_bound gives the first entry whose id is not below the wanted one, which may be another
    // control, hence the test for equality. Id 1 lands on the smallest entry, 0x083E8443, and is
    // turned down; 0x596B89F1 is found and leads to the "body.hip_fat" row as its second control.
    const auto control = std::lower_bound(
        kControlRows.begin(), kControlRows.end(), id,
        [](const ControlRow& entry, ControlId wanted) { return entry.id < wanted; });
    return control != kControlRows.end() && control->id == id ? &kSliderRows[control->row]
                                                              : nullptr;
}

std::span<const RangeRow> range_rows() {
    return kRangeRows;
}

const RangeRow* range_of(std::string_view key) {
    const auto row = std::find_if(kRangeRows.begin(), kRangeRows.end(),
                                  [key](const RangeRow& r) { return key == r.key; });
    return row == kRangeRows.end() ? nullptr : &*row;
}

// The index is checked at both ends, so a negative or too large one gives an empty string and not
// a read outside the table.
const char* group_title(int index) {
    return index >= 0 && index < kGroupCount ? kGroupTitles[index] : "";
}

// Never null: a key in neither table gives an empty string.
const char* label_of(std::string_view key) {
    if (const SliderRow* slider = slider_of_key(key))
        return slider->label;
    if (const RangeRow* range = range_of(key))
        return range->label;
    return "";
}

float shown_value(const BodyShape& shape, std::string_view key) {
    // A held value is returned as it is, without clamping; limits are applied where a shape file
    // is read.
    const auto held = shape.find(std::string(key));
    if (held != shape.end())
        return held->second;
    // Must come before the table's default, which would give -11 here. With only "fit.arm_gap"
    // held at 3, the gap without muscle reads 3; with neither held, both read -11. The call goes
    // one level deep, as the other key does not match this test.
    if (key == "fit.arm_gap_no_muscle")
        return shown_value(shape, "fit.arm_gap");
    const RangeRow* range = range_of(key);
    // Body sliders have no range row and so default to 0, as does an unknown key.
    return range != nullptr ? range->default_value : 0.0f;
}

} // namespace ampleform
