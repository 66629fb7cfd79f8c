// A garment's sizes for the fit's tests: those given, every other one 0.
#pragma once

#include "clothes/garment_settings.h"

namespace ampleform::testing {

inline GarmentSettings garment_sizes(float size, float belly = 0, float hips = 0) {
    GarmentSettings settings;
    settings.values.fill(0);
    settings[GarmentField::size] = size;
    settings[GarmentField::belly] = belly;
    settings[GarmentField::hips] = hips;
    return settings;
}

} // namespace ampleform::testing
