/*
 * Fills the record of a body that already carries a stage's values. A past record of the same ped,
 * model and block is taken over first. Without one, the game's own values are estimated, the
 * stage's values are computed from them, and the body is accepted only if its current controls
 * match. A failed match leaves the record as it was, because own and written are filled after the
 * last check.
 */
#include "peds/adopt_body.h"

#include "shapes/bodies.h"
#include "shapes/stage_body_values.h"

#include <algorithm>
#include <cmath>

namespace ampleform {
namespace {

constexpr float kSameValue = 0.001f;
constexpr int kFewestCompared = 5;

SliderKind kind_of(ControlId id) {
    const SliderRow* row = slider_of_control(id);
    // An id without a slider row counts as shape, so adopt_body also takes its own value from the
    // body at maximum.
    return row != nullptr ? row->kind : SliderKind::shape;
}

bool is_muscle(ControlId id) {
    const SliderRow* row = slider_of_control(id);
    return row != nullptr && row->kind == SliderKind::muscle;
}

bool take_over_past_record(PedRecord& record, std::deque<PedRecord>& past) {
    const auto same_body = std::find_if(past.begin(), past.end(), [&](const PedRecord& old) {
        return old.ped == record.ped && old.model == record.model && old.block == record.block;
    });
    if (same_body == past.end())
        return false;
    // The contents are moved, not copied, so the past record is left without them and is erased.
    record.own = std::move(same_body->own);
    record.written = std::move(same_body->written);
    record.written_before = std::move(same_body->written_before);
    record.left_to_game = std::move(same_body->left_to_game);
    record.strikes = std::move(same_body->strikes);
    past.erase(same_body);
    return true;
}

} // namespace

bool adopt_body(PedRecord& record, std::deque<PedRecord>& past, Character character,
                const StageModel& stages, const ControlValues& current) {
    // A record taken over with nothing written gives false, and the match below isn't tried.
    if (take_over_past_record(record, past))
        return !record.written.empty();

    const StageRecord& stage_record = stages.records[character];
    const int vanilla = stage_record.vanilla;
    if (vanilla == kUnknown)
        return false;
    const int stage = std::clamp(vanilla + stage_record.extra, 0, kMaxStage);
    const ControlValues& reference = stage_record.reference[vanilla];
    if (stage <= 3 || reference.empty())
        return false;

    // The game's own body as it would be at its level, under the plug-in's.
    ControlValues own = current;
    // Only controls the body holds are replaced; reference ids it lacks aren't added to own.
    for (const auto& [id, value] : reference)
        if (auto held = own.find(id); held != own.end())
            held->second = value;
    const std::shared_ptr<const MaxBody> max_body = max_body_of(character);
    if (max_body->loaded) {
        for (const auto& [id, at_max] : max_body->values_at_max) {
            auto held = own.find(id);
            if (held == own.end() || kind_of(id) != SliderKind::shape)
                continue;
            const auto addition = max_body->muscle_additions.find(id);
            // An at_max of 0.8 with a muscle addition of 0.3 gives 0.5; without an addition it
            // stays 0.8.
            held->second =
                at_max - (addition != max_body->muscle_additions.end() ? addition->second : 0.0f);
        }
    }

    const ControlValues expected =
        stage_body_values(stage, own, 0.0f, vanilla, stage_record.reference, *max_body);
    int compared = 0;
    for (const auto& [id, value] : expected) {
        if (is_muscle(id) || id == kLoveHandlesControl)
            continue;
        const auto now = current.find(id);
        if (now == current.end() || std::fabs(now->second - value) > kSameValue)
            return false;
        ++compared;
    }
    // Too few matching controls could be chance, and an empty expected set would otherwise pass.
    if (compared < kFewestCompared)
        return false;

    for (const auto& [id, value] : expected) {
        const float now = current.at(id);
        // A muscle's own value lies as far from now as the expected one, on the other side: now
        // 1.0 and value 1.4 give 0.6. The result is held between -0.5 and 3.
        if (is_muscle(id))
            own[id] = std::min(std::max(2 * now - value, -0.5f), 3.0f);
        record.written[id] = now;
    }
    record.own = std::move(own);
    return true;
}

} // namespace ampleform
