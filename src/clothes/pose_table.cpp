#include "clothes/pose_table.h"

namespace ampleform {
namespace {

// About 2 MB each way, zeroed at load.
PoseTables g_tables;
FitCounters g_counters;

} // namespace

FitEntry make_move_entry(std::int32_t bone, float gain, float scale_limit, bool skin,
                         const Vec3& rest_translation, const Vec3& rest_scale) {
    FitEntry entry{};
    entry.skin = skin;
    entry.gain = gain;
    entry.scale_limit = scale_limit;
    entry.bone = bone;
    entry.rest_translation = rest_translation;
    entry.rest_scale = rest_scale;
    return entry;
}

PoseTable& PoseTables::take_next() {
    PoseTable& table = tables_[next_];
    next_ = (next_ + 1) % tables_.size();
    table.count = 0;
    return table;
}

PoseTables& pose_tables() {
    return g_tables;
}

FitCounters& fit_counters() {
    return g_counters;
}

} // namespace ampleform
