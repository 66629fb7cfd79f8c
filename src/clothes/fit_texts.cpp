/*
 * Formats what the clothes fit has set and measured into lines of text. A character's line is
 * built up in a LineParts, which bounds its length over all the parts, while the other two texts
 * are each printed into a local buffer in one go. Distances held in metres are turned into
 * millimetres on the way out, so 0.0125 shows as 12.5 mm. Making the summary line also changes the
 * counters, as it takes the belly swing with it.
 */
#include "clothes/fit_texts.h"

#include "clothes/garment_slot.h"
#include "stages/stage_names.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace ampleform {
namespace {

constexpr float kMillimetres = 1000.0f;

// A line built from parts, each added only while the line so far is 1 to
// 639 characters long, cut at 639.
class LineParts {
  public:
    // The format attribute counts from 2 because the object itself is the first argument of a
    // member function.
    __attribute__((format(printf, 2, 3))) void add(const char* format, ...) {
        // A first part that came out empty closes the line, so later parts can't start it in the
        // middle.
        if (length_ == 0 && added_)
            return;
        if (length_ >= kLongestCharacterFitLine)
            return;
        added_ = true;
        va_list arguments;
        va_start(arguments, format);
        const int written =
            std::vsnprintf(text_ + length_, sizeof text_ - length_, format, arguments);
        va_end(arguments);
        // vsnprintf returns the length the whole part would have had, not what fitted. With 600
        // characters held, a part of 100 stores 39 and returns 100, and the minimum brings the
        // length back to 639. A negative return, an error, leaves the length as it was.
        if (written > 0)
            length_ =
                std::min(length_ + static_cast<std::size_t>(written), kLongestCharacterFitLine);
    }
    std::string text() const { return {text_, length_}; }

  private:
    char text_[kLongestCharacterFitLine + 1] = {};
    std::size_t length_ = 0;
    bool added_ = false;
};

} // namespace

std::string character_fit_line(const CharacterFit& fit) {
    // The gap's "%f" text cut to its first 4 characters.
    char gap[320] = "off";
    if (fit.arm_gap_cm) {
        std::snprintf(gap, sizeof gap, "%f", static_cast<double>(*fit.arm_gap_cm));
        // Digits are cut, not rounded: 12.25 is printed as 12.250000 and leaves 12.2, while 2.5
        // leaves 2.50.
        gap[4] = '\0';
    }
    LineParts line;
    line.add("%s stage %s: shoulder width %.2f cm, arms out %.1f deg, arm gap %s, belly physics "
             "%.0f%%",
             fit.name, stage_name(fit.stage), static_cast<double>(fit.shoulder_width_cm),
             static_cast<double>(fit.arms_out_deg), gap, static_cast<double>(fit.belly_percent));
    // worn is followed without a test, so the caller has to set it.
    const WornGarments& worn = *fit.worn;
    for (const GarmentSlot slot : kGarmentSlots) {
        if (!worn.present[slot])
            continue;
        const std::string& also = worn.also_worn[slot];
        line.add(", %s %s%s%s +%.1f%% belly +%.1f%%", slot_word(slot),
                 worn.garment[slot].empty() ? "?" : worn.garment[slot].c_str(),
                 also.empty() ? "" : " with ", also.c_str(),
                 static_cast<double>(worn.settings[slot][GarmentField::size]),
                 static_cast<double>(worn.settings[slot][GarmentField::belly]));
    }
    line.add(", under: belly -%.1f%% chest -%.1f%% butt -%.1f%% arms -%.1f%%, hips -%.1f%%, love "
             "handles -%.1f%%",
             static_cast<double>(worn.under), static_cast<double>(worn.chest),
             static_cast<double>(worn.butt), static_cast<double>(worn.arms),
             static_cast<double>(
                 std::max(worn.settings[GarmentSlot::bottoms][GarmentField::hips], 0.0f)),
             static_cast<double>(worn.love));
    return line.text();
}

std::string fit_summary_line(FitCounters& counters) {
    // Reading and clearing in one step keeps a swing that another thread stores meanwhile from
    // being lost between the two. The other counters are only loaded, so they are not cleared
    // here.
    const float belly = counters.belly_swing.exchange(0, std::memory_order_relaxed);
    char text[512];
    std::snprintf(
        text, sizeof text,
        "clothes: moved off the body by up to %.1f mm, the skin under them in by up to "
        "%.1f mm; arms in the frame: %d, in copies: %d, turned: %d, belly swung by up "
        "to %.1f mm%s%s",
        static_cast<double>(counters.moved_off.load(std::memory_order_relaxed) * kMillimetres),
        static_cast<double>(counters.skin_in.load(std::memory_order_relaxed) * kMillimetres),
        static_cast<int>(counters.arms_in_frame.load(std::memory_order_relaxed)),
        static_cast<int>(counters.in_copies.load(std::memory_order_relaxed)),
        static_cast<int>(counters.turned.load(std::memory_order_relaxed)),
        static_cast<double>(belly * kMillimetres),
        counters.shared_owners.load(std::memory_order_relaxed) != 0 ? " (an owner is shared)" : "",
        counters.copies_faulted.load(std::memory_order_relaxed) ? " (a fault: copies left alone)"
                                                                : "");
    return text;
}

// The reasons are tried in order, and the first that holds hides the rest: an off reason goes
// before a fault, a fault before a stop, and the measured values show only when none applies.
// off_reason must point to a text even when there is no reason, since its first character is read.
std::string clothes_fit_now_text(const FitNow& now) {
    char text[256];
    if (now.off_reason[0] != '\0')
        std::snprintf(text, sizeof text, "off: %s", now.off_reason);
    else if (now.faulted_while_posing)
        return "off after a fault (restart)";
    else if (now.stopped)
        return now.switched_on ? "none at this stage" : "switched off";
    else
        std::snprintf(
            text, sizeof text,
            "off the body %.1f mm, skin in %.1f mm, shoulders %+.1f cm, arms out %.0f deg",
            static_cast<double>(now.moved_off_m * kMillimetres),
            static_cast<double>(now.skin_in_m * kMillimetres),
            static_cast<double>(now.shoulder_width_cm), static_cast<double>(now.arms_out_deg));
    return text;
}

} // namespace ampleform
