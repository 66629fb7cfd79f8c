/*
 * Builds one full set of control values per stage by laying the plug-in's values for that stage
 * over the ped's own.
 */
#include "stage_bodies.h"

#include "shapes/base_body.h"
#include "shapes/max_body.h"
#include "shapes/stage_body_values.h"
#include "stages/reference_bodies.h"

namespace ampleform::tool {

ControlValues preview_own_values(Character character) {
    ControlValues own = base_body(character);
    const ReferenceBodies reference = reference_bodies_of(character);
    // Only controls the base body already has are replaced; others in the reference are not added.
    for (const auto& [control, value] : reference[kPreviewLevel])
        if (auto held = own.find(control); held != own.end())
            held->second = value;
    return own;
}

StageBodies stage_bodies(Character character, const BodyShape& shape) {
    const ControlValues own = preview_own_values(character);
    const ReferenceBodies reference = reference_bodies_of(character);
    const MaxBody max_body = derive_max_body(character, shape);
    StageBodies bodies;
    for (int stage = 0; stage < kStageCount; ++stage) {
        // Each stage starts from the same own values, so controls the stage returns no value for
        // keep them, and no stage builds on the one before.
        bodies[stage] = own;
        // No garment is worn: nothing holds the love handles in.
        for (const auto& [control, value] :
             stage_body_values(stage, own, 0.0f, kPreviewLevel, reference, max_body))
            bodies[stage][control] = value;
    }
    return bodies;
}

} // namespace ampleform::tool
