/*
 * Turns a stage into slider amounts, and amounts into face data. Each shape starts from the
 * entry's stored game face and positions, not from the last shape, so repeated calls don't add up.
 * The two tests on amounts are written so that a NaN leads to a new shape.
 */
#include "faces/face_shape.h"

#include "faces/face_data.h"
#include "faces/face_mark.h"
#include "faces/packed_vertex.h"
#include "shapes/body_value_rules.h"

#include <cmath>

namespace ampleform {
namespace {

constexpr float kSameAmount = 0.05f;
// Displacements are micrometres at 100 percent.
constexpr float kPercent = 0.01f;
constexpr float kMicrometre = 1e-6f;

} // namespace

FaceAmounts face_amounts_at(int stage, const FaceAmounts& at_max) {
    const float fraction = stage_fraction(stage);
    return {fraction * at_max[0], fraction * at_max[1], fraction * at_max[2]};
}

bool close_to_written(const FaceAmounts& amounts, const FaceAmounts& written) {
    // The comparison is negated so that a NaN counts as not close. 40 against 40.04 is close, 40
    // against 40.06 isn't.
    for (int slider = 0; slider < kFaceSliders; ++slider)
        if (!(std::fabs(amounts[slider] - written[slider]) < kSameAmount))
            return false;
    return true;
}

bool any_amount(const FaceAmounts& amounts) {
    for (const float amount : amounts)
        if (amount != 0) // true for a NaN too
            return true;
    return false;
}

std::vector<std::uint8_t> shaped_face(const FaceEntry& entry, const FaceId& face,
                                      const FaceAmounts& amounts) {
    std::vector<std::uint8_t> shaped = entry.game_face;
    if (!any_amount(amounts))
        return shaped;
    std::vector<float> positions = entry.positions;
    for (int slider = 0; slider < kFaceSliders; ++slider) {
        const auto moves = entry.record.displacements_of(static_cast<FaceSlider>(slider));
        // A displacement of 2000 at 50 percent moves a coordinate by 2000 * 50 * 0.01 * 0.000001 =
        // 0.001.
        for (std::size_t at = 0; at < positions.size(); ++at)
            positions[at] +=
                static_cast<float>(moves[at]) * amounts[slider] * kPercent * kMicrometre;
    }
    encode_positions(positions, entry.record.count, shaped);
    // Encoding leaves the mark alone, so it is set here.
    set_face_field(std::span(shaped), kFaceMarkField, our_mark(face));
    return shaped;
}

} // namespace ampleform
