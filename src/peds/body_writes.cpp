/*
 * Keeps the game's own value of a control apart from the one written over it, and moves the body
 * between the two through the setter. check_game_writes goes first, on freshly read values, to
 * learn own values and notice overwrites; apply_body_values then writes what differs and restores
 * what is no longer wanted. give_body_back undoes the writes from the own values learned earlier.
 * The fat functions reduce a set of values to one number, which body_level_of compares with the
 * reference bodies.
 */
#include "peds/body_writes.h"

#include "base/host.h"
#include "shapes/slider_catalogue.h"
#include "stages/body_check.h"

#include <cmath>

namespace ampleform {
namespace {

constexpr float kSameOwnValue = 1e-5f;
constexpr double kStrikeWindow = 3.0;
// The 46th overwrite inside one window is the one that gives the control up.
constexpr int kStrikesBeforeLeaving = 45;

bool is_fat_row_control(ControlId id) {
    const SliderRow* row = slider_of_control(id);
    return row != nullptr && row->kind == SliderKind::fat;
}

} // namespace

bool check_game_writes(PedRecord& record, const ControlValues& current, double clock) {
    bool changed = false;
    // All three maps are in id order: each is walked once beside the current values.
    auto written = record.written.begin();
    auto own = record.own.begin();
    for (const auto& [id, value] : current) {
        while (written != record.written.end() && written->first < id)
            ++written;
        while (own != record.own.end() && own->first < id)
            ++own;
        const bool own_held = own != record.own.end() && own->first == id;
        // A control the plug-in hasn't written: whatever it reads is the game's own value, and a
        // first sighting counts as a change.
        if (written == record.written.end() || written->first != id) {
            if (!own_held || std::fabs(own->second - value) > kSameOwnValue)
                changed = true;
            own = own_held ? own : record.own.emplace_hint(own, id, value);
            own->second = value;
            continue;
        }
        if (std::fabs(written->second - value) <= kSameWrittenValue)
            continue;
        // The read may still show the value written before the latest one. With 0.3 replaced by
        // 0.5, a reading of 0.3 is ignored, while 0.4 counts as the game's.
        if (const auto before = record.written_before.find(id);
            before != record.written_before.end() &&
            std::fabs(before->second - value) <= kSameWrittenValue)
            continue;
        // The game overwrote the plug-in's value: it is the game's own value now.
        own = own_held ? own : record.own.emplace_hint(own, id, value);
        own->second = value;
        Strike& strike = record.strikes[id];
        // A strike more than 3 seconds after the window's start opens a new window, so sparse
        // overwrites never reach the limit.
        if (clock - strike.window_start > kStrikeWindow) {
            strike.count = 0;
            strike.window_start = clock;
        }
        ++strike.count;
        if (strike.count > kStrikesBeforeLeaving && record.left_to_game.insert(id).second)
            log_message("control %08X keeps being set by the game: left to it", id);
        changed = true;
    }
    // The writes looked at here were published at the end of their frame, so
    // from the next look on their previous values are the game's again.
    record.written_before.clear();
    return changed;
}

void apply_body_values(PedRecord& record, std::uintptr_t block, const ControlValues& current,
                       const ControlValues& body_values, const ControlSetter& set_control) {
    // Controls the new body values no longer name get their own value back and are forgotten; with
    // no own value known, they are only forgotten.
    for (auto written = record.written.begin(); written != record.written.end();) {
        if (body_values.contains(written->first)) {
            ++written;
            continue;
        }
        if (const auto own = record.own.find(written->first); own != record.own.end())
            set_control(block, own->first, own->second);
        record.written_before.erase(written->first);
        written = record.written.erase(written);
    }
    for (const auto& [id, value] : body_values) {
        if (record.left_to_game.contains(id))
            continue;
        const auto now = current.find(id);
        const bool in_place =
            now != current.end() && std::fabs(now->second - value) <= kSameWrittenValue;
        // A failed write leaves the record as it was, so the control is tried again on the next
        // call.
        if (!in_place && !set_control(block, id, value))
            continue;
        if (const auto written = record.written.find(id); written != record.written.end()) {
            if (std::fabs(written->second - value) > kSameWrittenValue)
                record.written_before[id] = written->second;
            written->second = value;
        } else {
            record.written[id] = value;
        }
    }
}

void give_body_back(PedRecord& record, std::uintptr_t block, const ControlSetter& set_control) {
    // Without a block the writes are only forgotten; the own values stay in the record either way.
    if (block != 0) {
        for (const auto& written : record.written)
            if (const auto own = record.own.find(written.first); own != record.own.end())
                set_control(block, own->first, own->second);
    }
    record.written.clear();
    record.written_before.clear();
}

ControlValues fat_controls(const ControlValues& values) {
    ControlValues fat;
    for (const auto& [id, value] : values)
        if (is_fat_row_control(id))
            fat.emplace(id, value);
    return fat;
}

float fat_index(const ControlValues& values) {
    float sum = 0;
    int rows = 0;
    for (const SliderRow& row : slider_rows()) {
        if (row.kind != SliderKind::fat)
            continue;
        // A row with 0.6 and 0.2 gives 0.4, one with 0.2 and no second gives 0.2, and their mean
        // is 0.3. A row whose first control is absent doesn't count towards the mean.
        const auto first = values.find(row.first);
        if (first == values.end())
            continue;
        const auto second = row.second != 0 ? values.find(row.second) : values.end();
        sum += first->second - (second != values.end() ? second->second : 0.0f);
        ++rows;
    }
    return rows > 0 ? sum / static_cast<float>(rows) : 0.0f;
}

int body_level_of(const ControlValues& own, const ReferenceBodies& reference) {
    const ControlValues fat = fat_controls(own);
    // fat_index gives 0 when there are no rows, which would pass for a real index, so the empty
    // case is settled first.
    if (fat.empty())
        return kUnknown;
    std::array<float, kLevelCount> level_indexes{};
    for (int level = kLow; level <= kMax; ++level)
        level_indexes[level] = fat_index(reference[level]);
    return closest_level(fat_index(fat), level_indexes);
}

} // namespace ampleform
