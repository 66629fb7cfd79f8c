/*
 * Draws the preview lines as one SVG document by appending formatted pieces to a string in paint
 * order. Each character's chart has its own space of 1000 by 500 units, which preview_chart shifts
 * down the page. Within a chart the largest group value fixes the axes, then come the frame, the
 * group lines and last the labels, so later pieces lie over earlier ones. All three steps get
 * their coordinates from the same axes, and group numbers index both the colours and the label
 * heights.
 */
#include "preview_chart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace ampleform::tool {
namespace {

constexpr double kWidth = 1000;
constexpr double kChartHeight = 500;
constexpr double kLeft = 70, kRight = 680, kTop = 80, kBottom = 430;
constexpr double kLabelX = kRight + 24;
// Two lines of label text and a little room between labels.
constexpr double kLabelSpacing = 32;

// Indexed by GroupLine::group. With fewer colours than body groups the array would still compile,
// its last entries null pointers that append would pass to %s.
constexpr std::array<const char*, kBodyGroupCount> kGroupColours = {
    "#c0392b", "#d68910", "#7d3c98", "#1f77b4", "#138d75", "#5d6d7e"};

// Adds at most 511 characters a call, as snprintf cuts a longer piece to fit. The polyline is
// built over several calls, one for each stage's point.
void append(std::string& text, const char* format, auto... values) {
    char piece[512];
    std::snprintf(piece, sizeof piece, format, values...);
    text += piece;
}

// Text as XML character data. Bytes outside printable ASCII become "?":
// a file name may be in any code page, and the document says UTF-8.
std::string xml_text(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            // Works whether char is signed or not: a byte above 127 is either negative and fails
            // the first test, or above '~' and fails the second. A letter of two UTF-8 bytes
            // becomes two question marks.
            escaped += c >= ' ' && c <= '~' ? c : '?';
        }
    }
    return escaped;
}

// A round step for the value axis that gives four to eight grid lines.
double grid_step(double top) {
    // The power of ten at or below top. Factors are tried from small to large and the first that
    // needs at most eight steps wins: 3.7 starts from 1, where 0.25 gives 14.8 steps and 0.5 gives
    // 7.4, so the step is 0.5. Needs top above 0, since the logarithm of 0 is not finite.
    double step = std::pow(10.0, std::floor(std::log10(top)));
    for (const double factor : {0.1, 0.2, 0.25, 0.5, 1.0, 2.0, 2.5, 5.0})
        if (top / (step * factor) <= 8) {
            step *= factor;
            break;
        }
    return step;
}

class Axes {
  public:
    explicit Axes(double top_value) : step_(grid_step(top_value)) {
        // Rounds the top up to a whole number of steps, so 3.7 with step 0.5 becomes 4. The small
        // subtraction keeps a quotient that rounding left just above a whole number from adding an
        // empty step.
        top_ = std::ceil(top_value / step_ - 1e-9) * step_;
    }
    double x(double stage) const { return kLeft + stage * (kRight - kLeft) / kMaxStage; }
    // SVG's y grows downwards, so 0 lies at kBottom and top_ at kTop: with a top of 4, a value of
    // 1 is at 430 - 0.25 * 350 = 342.5.
    double y(double value) const { return kBottom - value / top_ * (kBottom - kTop); }
    double top() const { return top_; }
    double step() const { return step_; }

  private:
    double step_;
    double top_;
};

// Never gives 0, which Axes could neither take the logarithm of nor divide by.
double largest_value(const PreviewLines& lines) {
    double largest = 0;
    for (const GroupLine& group : lines.groups)
        for (const float value : group.values)
            largest = std::max(largest, static_cast<double>(value));
    return std::max(largest, 0.1); // a flat chart still has an axis
}

void append_frame(std::string& svg, const ChartOf& chart, const Axes& axes) {
    append(svg, "<text x=\"%.0f\" y=\"30\" font-size=\"17\" font-weight=\"bold\">%s: %s</text>\n",
           kLeft, character_name(chart.character), xml_text(chart.source).c_str());
    append(svg,
           "<text x=\"%.0f\" y=\"50\" font-size=\"12\" fill=\"#444\">How far each group's "
           "controls lie from their values at Low, added up, on a ped at the game's High</text>\n",
           kLeft);
    // The stages where the body grows towards the body at Max.
    const double growth_start = axes.x(kMax + 0.5);
    // The shading begins halfway between the kMax stage and the next. It goes in before the grid
    // and the group lines, which it would otherwise cover.
    append(svg, "<rect x=\"%.1f\" y=\"%.0f\" width=\"%.1f\" height=\"%.0f\" fill=\"#f3f0e8\"/>\n",
           growth_start, kTop, kRight - growth_start, kBottom - kTop);
    append(svg,
           "<text x=\"%.1f\" y=\"%.0f\" font-size=\"11\" fill=\"#666\" text-anchor=\"middle\">"
           "the game's own levels</text>\n",
           (kLeft + growth_start) / 2, kTop - 8);
    append(svg,
           "<text x=\"%.1f\" y=\"%.0f\" font-size=\"11\" fill=\"#666\" text-anchor=\"middle\">"
           "a tenth more of the way to the body at Max with each stage</text>\n",
           (growth_start + kRight) / 2, kTop - 8);
    // Repeated addition can leave the last value slightly above top, so the loop allows half a
    // step more; without that the top grid line could go missing.
    for (double value = 0; value <= axes.top() + axes.step() / 2; value += axes.step()) {
        append(svg,
               "<line x1=\"%.0f\" y1=\"%.1f\" x2=\"%.0f\" y2=\"%.1f\" stroke=\"#ccc\" "
               "stroke-width=\"1\"/>\n",
               kLeft, axes.y(value), kRight, axes.y(value));
        append(svg,
               "<text x=\"%.0f\" y=\"%.1f\" font-size=\"11\" text-anchor=\"end\">%.2f</text>\n",
               kLeft - 6, axes.y(value) + 4, value);
    }
    for (int stage = 0; stage < kStageCount; ++stage) {
        const double x = axes.x(stage);
        append(svg, "<line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"#999\"/>\n", x,
               kBottom, x, kBottom + 5);
        append(svg,
               "<text x=\"%.1f\" y=\"%.0f\" font-size=\"11\" text-anchor=\"end\" "
               "transform=\"rotate(-35 %.1f %.0f)\">%s</text>\n",
               x, kBottom + 18, x, kBottom + 18, stage_name(stage));
    }
}

void append_line(std::string& svg, const GroupLine& group, const Axes& axes) {
    const char* colour = kGroupColours[group.group];
    append(svg, "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"2.5\" points=\"", colour);
    for (int stage = 0; stage < kStageCount; ++stage)
        append(svg, "%s%.1f,%.1f", stage == 0 ? "" : " ", axes.x(stage),
               axes.y(group.values[stage]));
    svg += "\"/>\n";
    for (int stage = 0; stage < kStageCount; ++stage)
        append(svg, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"%s\"/>\n", axes.x(stage),
               axes.y(group.values[stage]), colour);
}

// The controls that move most, with how far they move from Low at most, and
// where that is when it is not at Max.
std::string label_detail(const PreviewLines& lines, const GroupLine& group) {
    if (group.most_changed.empty())
        return "no change";
    std::string detail;
    for (const std::size_t index : group.most_changed) {
        // The indexes refer to this same PreviewLines, so a group taken from another one would
        // name the wrong controls or run past the end.
        const ControlLine& control = lines.controls[index];
        if (!detail.empty())
            detail += ", ";
        append(detail, "%s %+.2f", control.name.c_str(),
               static_cast<double>(control.largest_change()));
        if (control.most_changed_stage() != kMaxStage)
            append(detail, " at %s", stage_name(control.most_changed_stage()));
    }
    return detail;
}

// Label heights near each line's end at Max, moved apart where they would overlap.
std::array<double, kBodyGroupCount> label_heights(const PreviewLines& lines, const Axes& axes,
                                                  std::array<int, kBodyGroupCount>& order) {
    std::array<double, kBodyGroupCount> heights{};
    for (int group = 0; group < kBodyGroupCount; ++group) {
        heights[group] = axes.y(lines.groups[group].values[kMaxStage]);
        order[group] = group;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return heights[a] < heights[b]; });
    // From top to bottom, pushes each label at least 32 below the one above, which may run off the
    // chart. The last is then held at 462, leaving room for its second line within the 500, and
    // the way back up lifts the others: ends at 420, 430, 430 become 420, 452, 484, then 398, 430,
    // 462.
    for (int at = 1; at < kBodyGroupCount; ++at)
        heights[order[at]] = std::max(heights[order[at]], heights[order[at - 1]] + kLabelSpacing);
    const double lowest = kBottom + kLabelSpacing;
    heights[order.back()] = std::min(heights[order.back()], lowest);
    for (int at = kBodyGroupCount - 2; at >= 0; --at)
        heights[order[at]] = std::min(heights[order[at]], heights[order[at + 1]] - kLabelSpacing);
    return heights;
}

void append_labels(std::string& svg, const PreviewLines& lines, const Axes& axes) {
    std::array<int, kBodyGroupCount> order{};
    const std::array<double, kBodyGroupCount> heights = label_heights(lines, axes, order);
    for (const GroupLine& group : lines.groups) {
        const char* colour = kGroupColours[group.group];
        const double end_y = axes.y(group.values[kMaxStage]);
        const double label_y = heights[group.group];
        append(svg,
               "<line x1=\"%.0f\" y1=\"%.1f\" x2=\"%.0f\" y2=\"%.1f\" stroke=\"%s\" "
               "stroke-width=\"1\"/>\n",
               kRight + 4, end_y, kLabelX - 4, label_y - 4, colour);
        append(svg,
               "<text x=\"%.0f\" y=\"%.1f\" font-size=\"12\" font-weight=\"bold\" "
               "fill=\"%s\">%s</text>\n",
               kLabelX, label_y, colour, xml_text(group_title(group.group)).c_str());
        append(svg, "<text x=\"%.0f\" y=\"%.1f\" font-size=\"11\" fill=\"#333\">%s</text>\n",
               kLabelX, label_y + 14, xml_text(label_detail(lines, group)).c_str());
    }
}

} // namespace

std::string preview_chart(const std::vector<ChartOf>& charts) {
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const double height =
        kChartHeight * static_cast<double>(std::max<std::size_t>(charts.size(), 1));
    append(svg,
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
           "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\">\n",
           kWidth, height, kWidth, height);
    append(svg, "<rect width=\"%.0f\" height=\"%.0f\" fill=\"white\"/>\n", kWidth, height);
    for (std::size_t at = 0; at < charts.size(); ++at) {
        const ChartOf& chart = charts[at];
        // Each chart is scaled to its own largest value, so heights in two charts compare only
        // through their axis numbers.
        const Axes axes(largest_value(chart.lines));
        append(svg, "<g transform=\"translate(0 %.0f)\">\n",
               kChartHeight * static_cast<double>(at));
        append_frame(svg, chart, axes);
        for (const GroupLine& group : chart.lines.groups)
            append_line(svg, group, axes);
        append_labels(svg, chart.lines, axes);
        svg += "</g>\n";
    }
    svg += "</svg>\n";
    return svg;
}

} // namespace ampleform::tool
