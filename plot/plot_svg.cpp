/*
 * Builds the picture of a run as one SVG string, to which each drawing function appends its
 * markup. plot_svg samples the polynomial first, because the vertical range depends on the
 * samples, and then fixes a Frame that maps values to page coordinates. Axes, curve, interpolated
 * points and data points follow in that order, and later elements paint over earlier ones. The
 * curve and the interpolated points return marks of what was clipped, infinite, NaN or short of
 * digits, and the legend comes last because it is built from those marks.
 */
#include "plot/plot_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "check/check_accuracy.h"
#include "plot/svg_text.h"
#include "program/korvante.h"
#include "program/run_facts.h"

namespace plot {

namespace {

// Page geometry, in SVG user units (pixels).
constexpr double kWidth = 900;
constexpr double kHeight = 560;
// The plot area runs from (80, 50) to (660, 490), 580 by 440 units; the legend takes the strip to
// its right.
constexpr double kLeft = 80;
constexpr double kTop = 50;
constexpr double kRight = 660;
constexpr double kBottom = 490;
constexpr double kLegendX = 680;
constexpr int kDenseSamples = 1200;  // about two per horizontal pixel
// A target and not a promise: choose_ticks takes the round step whose count comes closest.
constexpr int kWantedTicks = 8;

// How far the vertical range may reach beyond the data, in data heights.
constexpr double kReachBeyondData = 1.5;

// Curve points far off the plot are pulled in to this distance: beyond the
// clip they are invisible anyway, and the coordinates stay small.
constexpr double kCurveClampDistance = 4 * (kBottom - kTop);

// Maps values to page coordinates. Both ranges must have a positive width, since px and py divide
// by it; horizontal_range and vertical_range see to that by widening.
struct Frame {
    Range x;
    Range y;
    double px(double value) const { return kLeft + (value - x.low) / (x.high - x.low) * (kRight - kLeft); }
    // SVG's y grows downward, so the low end maps to kBottom: in a range of 0 to 10, the value 0
    // lands at 490, 5 at 270 and 10 at 50.
    double py(double value) const { return kBottom - (value - y.low) / (y.high - y.low) * (kBottom - kTop); }
};

enum class Place : std::uint8_t { inside, above, below, not_finite };

// Values equal to a limit count as inside. The finite test comes first, so an infinity is
// not_finite and never above or below; draw_curve thus treats it as a gap and not as clipped.
Place place_of(float value, Range y) {
    if (!std::isfinite(value)) return Place::not_finite;
    if (value > y.high) return Place::above;
    if (value < y.low) return Place::below;
    return Place::inside;
}

// Grows the range to hold a value, skipping NaN and infinities. The first finite value replaces
// the range outright, because a default Range is 0 to 1 and would otherwise stay part of the
// result: values 5 and 7 must give 5 to 7, not 0 to 7.
void extend(Range& range, bool& any, double value) {
    if (!std::isfinite(value)) return;
    if (!any) {
        range = Range{value, value};
        any = true;
        return;
    }
    range.low = std::min(range.low, value);
    range.high = std::max(range.high, value);
}

// ---- Pieces of markup -------------------------------------------------------

void attribute(std::string& svg, const char* name, double value) {
    svg += ' ';
    svg += name;
    svg += "=\"";
    append_coordinate(svg, value);
    svg += '"';
}

// A title child element is what browsers show as a tooltip, so the exact values can be read by
// pointing at a marker. It has to be written inside an element whose start tag is already closed.
void point_title(std::string& svg, float x, float y) {
    svg += "<title>";
    append_value(svg, x);
    svg += ", ";
    append_value(svg, y);
    svg += "</title>";
}

void line(std::string& svg, const char* css_class, double x1, double y1, double x2, double y2) {
    svg += "<line class=\"";
    svg += css_class;
    svg += '"';
    attribute(svg, "x1", x1);
    attribute(svg, "y1", y1);
    attribute(svg, "x2", x2);
    attribute(svg, "y2", y2);
    svg += "/>\n";
}

// The content is escaped here, so callers pass plain text; the class is not. In SVG, y is the
// baseline of the text, which is why callers add 4.5 to centre a label on a line.
void text(std::string& svg, const char* css_class, double x, double y, const char* content) {
    svg += "<text class=\"";
    svg += css_class;
    svg += '"';
    attribute(svg, "x", x);
    attribute(svg, "y", y);
    svg += '>';
    append_escaped(svg, content);
    svg += "</text>\n";
}

// Leaves the start tag open, as diamond, triangle and cross do. The caller either ends it with
// "/>" or writes '>', a title and the matching end tag: circle for this one, path for the other
// three.
void circle(std::string& svg, const char* css_class, double cx, double cy, double r) {
    svg += "<circle class=\"";
    svg += css_class;
    svg += '"';
    attribute(svg, "cx", cx);
    attribute(svg, "cy", cy);
    attribute(svg, "r", r);
}

// Opens a path element of the given class, up to its first command.
void begin_path(std::string& svg, const char* css_class) {
    svg += "<path class=\"";
    svg += css_class;
    svg += "\" d=\"";
}

// One path command with its point: M, L and so on, then "x y".
void path_point(std::string& svg, char command, double x, double y) {
    svg += command;
    append_coordinate(svg, x);
    svg += ' ';
    append_coordinate(svg, y);
}

// A diamond centred at (cx, cy).
void diamond(std::string& svg, const char* css_class, double cx, double cy, double r) {
    begin_path(svg, css_class);
    path_point(svg, 'M', cx - r, cy);
    path_point(svg, 'L', cx, cy - r);
    path_point(svg, 'L', cx + r, cy);
    path_point(svg, 'L', cx, cy + r);
    svg += "Z\"";
}

// A triangle with its tip at (cx, tip_y), pointing up (direction -1) or down (+1).
void triangle(std::string& svg, const char* css_class, double cx, double tip_y, int direction) {
    // The base lies 9 units from the tip, against the pointing direction: a tip at 49 with
    // direction -1 puts the base at 58, lower on the page, so the triangle points up.
    const double base_y = tip_y - direction * 9.0;
    begin_path(svg, css_class);
    path_point(svg, 'M', cx, tip_y);
    path_point(svg, 'L', cx - 5.5, base_y);
    path_point(svg, 'L', cx + 5.5, base_y);
    svg += "Z\"";
}

// An upright cross centred at (cx, cy).
void cross(std::string& svg, const char* css_class, double cx, double cy) {
    begin_path(svg, css_class);
    path_point(svg, 'M', cx - 5, cy - 5);
    path_point(svg, 'L', cx + 5, cy + 5);
    path_point(svg, 'M', cx - 5, cy + 5);
    path_point(svg, 'L', cx + 5, cy - 5);
    svg += '"';
}

// ---- Parts of the picture ----------------------------------------------------

const char* kStyle =
    "<style>\n"
    "text { font-family: sans-serif; font-size: 13px; fill: #222; }\n"
    ".title { font-size: 16px; font-weight: bold; }\n"
    ".tick-label-x { text-anchor: middle; }\n"
    ".tick-label-y { text-anchor: end; }\n"
    ".axis-name { font-style: italic; }\n"
    ".grid { stroke: #e3e3e3; stroke-width: 1; }\n"
    ".tick { stroke: #444; stroke-width: 1; }\n"
    ".frame { fill: none; stroke: #444; stroke-width: 1; }\n"
    ".curve, .legend-curve { fill: none; stroke: #2a6fdb; stroke-width: 1.6; }\n"
    ".clip-mark, .legend-clip-mark { stroke: #d62728; stroke-width: 4; stroke-linecap: butt; }\n"
    ".data-point, .legend-data-point { fill: none; stroke: #111; stroke-width: 1.8; }\n"
    ".interpolated-point, .legend-interpolated-point { fill: #f28e2b; stroke: #7a3d00; stroke-width: 0.8; }\n"
    ".interpolated-point.clipped, .legend-clipped-point { fill: #fff; stroke: #d62728; stroke-width: 1.6; }\n"
    ".interpolated-point.infinite, .legend-infinite-point { fill: #d62728; stroke: #d62728; }\n"
    ".interpolated-point.nan, .legend-nan-point { fill: none; stroke: #d62728; stroke-width: 2; }\n"
    ".few-digits, .legend-few-digits { fill: none; stroke: #9467bd; stroke-width: 1.6; stroke-dasharray: 3 "
    "2; }\n"
    ".note { font-size: 12px; fill: #555; }\n"
    "</style>\n";

// Grid lines and ticks come from the same tick_value, so they line up. The label buffer of 32
// holds any label in full, as tick_label renders into a field of 24.
void draw_axes(std::string& svg, const Frame& frame) {
    char label[32];
    const Ticks x_ticks = choose_ticks(frame.x, kWantedTicks);
    for (int i = 0; i < x_ticks.count; ++i) {
        const double px = frame.px(tick_value(x_ticks, i));
        line(svg, "grid", px, kTop, px, kBottom);
        line(svg, "tick", px, kBottom, px, kBottom + 5);
        tick_label(x_ticks, i, label, sizeof label);
        text(svg, "tick-label-x", px, kBottom + 19, label);
    }
    const Ticks y_ticks = choose_ticks(frame.y, kWantedTicks);
    for (int i = 0; i < y_ticks.count; ++i) {
        const double py = frame.py(tick_value(y_ticks, i));
        line(svg, "grid", kLeft, py, kRight, py);
        line(svg, "tick", kLeft - 5, py, kLeft, py);
        tick_label(y_ticks, i, label, sizeof label);
        text(svg, "tick-label-y", kLeft - 8, py + 4.5, label);
    }
    svg += "<rect class=\"frame\"";
    attribute(svg, "x", kLeft);
    attribute(svg, "y", kTop);
    attribute(svg, "width", kRight - kLeft);
    attribute(svg, "height", kBottom - kTop);
    svg += "/>\n";
    text(svg, "axis-name", (kLeft + kRight) / 2, kBottom + 40, "x");
    text(svg, "axis-name", kLeft - 58, (kTop + kBottom) / 2, "y");
}

// What draw_curve met on its way, for the legend: samples beyond the vertical range, samples that
// are not finite, and whether a finite one was seen at all.
struct CurveMarks {
    bool clipped = false;
    bool gaps = false;
    bool any_finite = false;
};

// The polynomial as one path, broken where it is not finite, drawn inside
// the frame only; the stretches beyond the range are marked on the edge.
CurveMarks draw_curve(std::string& svg, const Frame& frame, const std::vector<Sample>& curve) {
    CurveMarks marks;
    // Without samples there is no path element, and all marks stay false.
    if (curve.empty()) return marks;
    svg += "<path class=\"curve\" clip-path=\"url(#plot-area)\" d=\"";
    // Tells whether the path has a current point to draw on from. After a sample that is not
    // finite the next finite one starts with M, so no line bridges the gap.
    bool pen_down = false;
    for (const Sample& s : curve) {
        if (!std::isfinite(s.y)) {
            marks.gaps = true;
            pen_down = false;
            continue;
        }
        marks.any_finite = true;
        // Only y needs clamping, to between -1710 and 2250; the clip path hides whatever falls
        // outside the frame.
        const double py =
            std::clamp(frame.py(s.y), kTop - kCurveClampDistance, kBottom + kCurveClampDistance);
        path_point(svg, pen_down ? 'L' : 'M', frame.px(s.x), py);
        pen_down = true;
    }
    svg += "\"/>\n";

    // Runs of samples above or below the range.
    std::size_t i = 0;
    // Each pass takes one unbroken stretch on the same side of the range. A sample inside, a gap
    // or a jump to the other side ends it, so a curve that leaves at the top and returns at the
    // bottom gets a mark on each edge.
    while (i < curve.size()) {
        const Place place = place_of(curve[i].y, frame.y);
        if (place != Place::above && place != Place::below) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end + 1 < curve.size() && place_of(curve[end + 1].y, frame.y) == place) ++end;
        double x1 = frame.px(curve[i].x);
        double x2 = frame.px(curve[end].x);
        // A stretch of a single sample has no width and would not show; it is widened to 3 units
        // around its place.
        if (x2 - x1 < 3) {
            x1 -= 1.5;
            x2 += 1.5;
        }
        const double edge = place == Place::above ? kTop : kBottom;
        line(svg, "clip-mark", x1, edge, x2, edge);
        marks.clipped = true;
        i = end + 1;
    }
    return marks;
}

void draw_data_points(std::string& svg, const Frame& frame, const PlotData& data) {
    for (std::size_t i = 0; i < data.X.size(); ++i) {
        circle(svg, "data-point", frame.px(data.X[i]), frame.py(data.Y[i]), 6.5);
        svg += '>';
        point_title(svg, data.X[i], data.Y[i]);
        svg += "</circle>\n";
    }
}

// Which edge markers were drawn, so that the legend shows the same glyphs.
struct PointMarks {
    // Above and below are kept apart because their legend glyphs point in different directions.
    bool clipped_above = false;
    bool clipped_below = false;
    bool infinite_above = false;
    bool infinite_below = false;
    bool nan = false;
    // Finite results with fewer than 3 correct digits: their abscissae, in
    // the order of NODI.DAT.
    std::vector<float> few_digits;
};

// A finite result's correct digits, against the polynomial's value through
// the same points (the check's judgement).
struct Judged {
    // The defaults stand for a result that was not judged: no flag, so no ring. The value is
    // filled in only when flagged is set.
    bool flagged = false;
    int digits = 7;
    records::DecimalReal value;
};

Judged judge(const PlotData& data, const program::AccurateWeights& weights, float x, float y) {
    Judged judged;
    // Weights that are undefined, or more data points than the capacity, leave nothing to compare
    // with, so the default goes back.
    if (!weights.defined || data.X.size() > static_cast<std::size_t>(program::kCapacity)) return judged;
    const program::AccurateValue accurate = program::accurate_value(data.X.data(), data.Y.data(), weights, x);
    judged.digits = program::result_digits(data.X.data(), data.Y.data(), weights, accurate, x, y);
    judged.flagged = judged.digits < program::kDigitsWanted;
    // The polynomial's value is needed only for the ring's title, so it is worked out just for
    // flagged results.
    if (judged.flagged)
        judged.value = program::polynomial_value(data.X.data(), data.Y.data(), weights, accurate, x);
    return judged;
}

// A dashed ring around a result whose digits are flagged, with what the check says of it.
void ring_flagged(std::string& svg, double px, double py, const Judged& judged) {
    // Radius 8.5 leaves the diamond of 4.2 and the data circle of 6.5 visible inside the ring.
    circle(svg, "few-digits", px, py, 8.5);
    svg += "><title>";
    append_count(svg, judged.digits);
    svg += judged.digits == 1 ? " correct digit" : " correct digits";
    svg += "; the polynomial's value is ";
    append_value(svg, judged.value);
    svg += "</title></circle>\n";
}

// Every interpolated point gets one marker: inside the range where it lies,
// otherwise on the edge it lies beyond (infinities too), NaN on the bottom edge.
PointMarks draw_interpolated_points(std::string& svg, const Frame& frame, const PlotData& data) {
    PointMarks marks;
    const bool judged_at_all = data.X.size() <= static_cast<std::size_t>(program::kCapacity);
    // The weights depend on the data points alone, so they are computed once and serve every
    // interpolated point. Beyond the capacity accurate_weights is not called at all.
    const program::AccurateWeights weights =
        judged_at_all ? program::accurate_weights(data.X.data(), static_cast<std::int32_t>(data.X.size()))
                      : program::AccurateWeights{};
    for (std::size_t i = 0; i < data.XI.size(); ++i) {
        const float x = data.XI[i];
        const float y = data.YI[i];
        const double px = frame.px(x);
        // The order of the tests matters: NaN fails every comparison and would end up as a
        // diamond, and an infinity would pass for an ordinary clipped value.
        if (std::isnan(y)) {
            cross(svg, "interpolated-point nan", px, kBottom);
            marks.nan = true;
        } else if (std::isinf(y)) {
            if (y > 0) {
                // The tip lies one unit outside the frame and the body inside it, so the marker
                // touches the edge the value lies beyond.
                triangle(svg, "interpolated-point infinite", px, kTop - 1, -1);
                marks.infinite_above = true;
            } else {
                triangle(svg, "interpolated-point infinite", px, kBottom + 1, 1);
                marks.infinite_below = true;
            }
        } else if (y > frame.y.high) {
            triangle(svg, "interpolated-point clipped", px, kTop - 1, -1);
            marks.clipped_above = true;
        } else if (y < frame.y.low) {
            triangle(svg, "interpolated-point clipped", px, kBottom + 1, 1);
            marks.clipped_below = true;
        } else {
            diamond(svg, "interpolated-point", px, frame.py(y), 4.2);
        }
        // Whichever marker was drawn left its path tag open; the title goes inside it, so even a
        // clipped, infinite or NaN marker tells its real values.
        svg += '>';
        point_title(svg, x, y);
        svg += "</path>\n";
        // Only finite results have digits to count; NaN and infinities already carry markers of
        // their own.
        if (!std::isfinite(y) || !judged_at_all) continue;
        const Judged judged = judge(data, weights, x, y);
        if (!judged.flagged) continue;
        marks.few_digits.push_back(x);
        // The ring sits where the marker is: on the diamond, or on the triangle's tip when the
        // value is clipped.
        const double py = y > frame.y.high ? kTop - 1 : y < frame.y.low ? kBottom + 1 : frame.py(y);
        ring_flagged(svg, px, py, judged);
    }
    return marks;
}

// One legend entry: a glyph drawn by the caller at (kLegendX + 10, y), and its text.
void legend_text(std::string& svg, double y, const char* first, long count = -1, const char* rest = "") {
    svg += "<text class=\"legend\"";
    attribute(svg, "x", kLegendX + 26);
    attribute(svg, "y", y + 4.5);
    svg += '>';
    append_escaped(svg, first);
    // A negative count, the default, means the entry has none; zero is written, so an empty run
    // reads "data points (0)".
    if (count >= 0) append_count(svg, count);
    append_escaped(svg, rest);
    svg += "</text>\n";
}

// A legend glyph for an edge marker: the same triangle as on the plot, its
// tip up for the top edge and down for the bottom edge, centred on the line.
void legend_triangle(std::string& svg, const char* css_class, double x, double y, bool up) {
    // The triangle is 9 units high, so a tip 4.5 from y centres it on the entry's line.
    if (up)
        triangle(svg, css_class, x, y - 4.5, -1);
    else
        triangle(svg, css_class, x, y + 4.5, 1);
    svg += "/>\n";
}

// y is the line of the latest entry. Each optional entry moves it down before drawing, so absent
// ones leave no gap and a new entry can be added anywhere by the same pattern.
void draw_legend(std::string& svg, const PlotData& data, const CurveMarks& curve, const PointMarks& points) {
    const double x = kLegendX + 10;
    double y = kTop + 10;
    constexpr double kStep = 22;

    circle(svg, "legend-data-point", x, y, 6.5);
    svg += "/>\n";
    legend_text(svg, y, "data points (", static_cast<long>(data.X.size()), ")");
    y += kStep;
    diamond(svg, "legend-interpolated-point", x, y, 4.5);
    svg += "/>\n";
    legend_text(svg, y, "interpolated points (", static_cast<long>(data.XI.size()), ")");
    // Without data points there is no polynomial to name.
    if (!data.X.empty()) {
        y += kStep;
        line(svg, "legend-curve", x - 9, y, x + 9, y);
        legend_text(svg, y, curve.any_finite ? "interpolating polynomial" : "polynomial: no finite value");
    }
    if (curve.clipped) {
        y += kStep;
        line(svg, "legend-clip-mark", x - 9, y, x + 9, y);
        legend_text(svg, y, "polynomial beyond the range");
        // The second line of the same entry, so it moves by less than kStep and gets no glyph.
        y += 16;
        legend_text(svg, y, "(clipped at the edge)");
    }
    // One row for each kind of triangle that can appear on an edge; class and direction must match
    // what draw_interpolated_points draws.
    struct EdgeEntry {
        bool drawn;
        const char* css_class;
        bool up;
        const char* text;
    };
    const EdgeEntry edge_entries[] = {
        {points.clipped_above, "legend-clipped-point", true, "value above the range"},
        {points.clipped_below, "legend-clipped-point", false, "value below the range"},
        {points.infinite_above, "legend-infinite-point", true, "Infinity (on the top edge)"},
        {points.infinite_below, "legend-infinite-point", false, "-Infinity (on the bottom edge)"},
    };
    for (const EdgeEntry& entry : edge_entries) {
        if (!entry.drawn) continue;
        y += kStep;
        legend_triangle(svg, entry.css_class, x, y, entry.up);
        legend_text(svg, y, entry.text);
    }
    if (points.nan) {
        y += kStep;
        cross(svg, "legend-nan-point", x, y);
        svg += "/>\n";
        legend_text(svg, y, "NaN (on the bottom edge)");
    }
    if (!points.few_digits.empty()) {
        y += kStep;
        circle(svg, "legend-few-digits", x, y, 7);
        svg += "/>\n";
        legend_text(svg, y, "fewer than 3 correct digits (", static_cast<long>(points.few_digits.size()),
                    ")");
        // The abscissae themselves, a few to a line.
        constexpr std::size_t kPerLine = 4;
        constexpr std::size_t kShown = 12;
        // Thirteen abscissae give three lines of four, and the third ends in ", ..." for the one
        // left out; with exactly twelve nothing is added.
        for (std::size_t k = 0; k < points.few_digits.size() && k < kShown; k += kPerLine) {
            y += 16;
            svg += "<text class=\"legend\"";
            attribute(svg, "x", kLegendX + 26);
            attribute(svg, "y", y + 4.5);
            svg += '>';
            append_escaped(svg, k == 0 ? "at x = " : "");
            // Three limits apply: the end of this line, the end of the list and the most that is
            // shown.
            for (std::size_t m = k; m < k + kPerLine && m < points.few_digits.size() && m < kShown; ++m) {
                if (m > k) svg += ", ";
                append_value(svg, points.few_digits[m]);
            }
            if (k + kPerLine >= kShown && points.few_digits.size() > kShown) svg += ", ...";
            svg += "</text>\n";
        }
    }
    // When no sample is finite, the polynomial's own entry says so already.
    if (curve.gaps && curve.any_finite) {
        y += kStep;
        legend_text(svg, y, "gaps: polynomial not finite");
    }
}

}  // namespace

Range horizontal_range(const PlotData& data) {
    Range span;
    bool any = false;
    for (float x : data.X) extend(span, any, x);
    for (float x : data.XI) extend(span, any, x);
    // With no finite abscissa the axis still needs a width, so it shows 0 to 1 before padding.
    if (!any) span = Range{0.0, 1.0};
    // Widening comes first, since padding a range of zero width adds nothing: a single abscissa of
    // 5 gives 4 to 6, then 3.92 to 6.08.
    return pad(widen_degenerate(span), 0.04);
}

std::vector<Sample> sample_polynomial(const PlotData& data, Range span, int dense) {
    // The data and interpolation abscissae join the even grid so that the curve passes through the
    // computed values there, even at a narrow peak between two grid points.
    std::vector<float> abscissae(data.X.begin(), data.X.end());
    abscissae.insert(abscissae.end(), data.XI.begin(), data.XI.end());
    for (int k = 0; k <= dense; ++k) {
        // Each abscissa is computed from span.low in double, not by adding up steps, so rounding
        // errors do not pile up.
        abscissae.push_back(static_cast<float>(span.low + (span.high - span.low) * k / dense));
    }
    std::sort(abscissae.begin(), abscissae.end());
    // unique removes neighbours only, hence the sort before it. Equal values arise when an
    // abscissa is in both lists, or when the span is so narrow that grid points round to the same
    // float.
    abscissae.erase(std::unique(abscissae.begin(), abscissae.end()), abscissae.end());

    const auto n = static_cast<std::int32_t>(data.X.size());
    std::vector<Sample> curve;
    curve.reserve(abscissae.size());
    for (float x : abscissae) {
        // The span given by plot_svg covers the finite abscissae only, so infinite ones drop out
        // here.
        if (x < span.low || x > span.high) continue;
        curve.push_back(Sample{x, KORVANTE(data.X.data(), data.Y.data(), n, x)});
    }
    return curve;
}

Range vertical_range(const PlotData& data, const std::vector<Sample>& curve) {
    Range core;
    bool any = false;
    for (float y : data.Y) extend(core, any, y);
    if (!any) {
        // No data points: the interpolated values are all there is.
        for (float y : data.YI) extend(core, any, y);
    }
    // Nothing finite at all becomes the single value 0, which widening turns into -1 to 1.
    if (!any) core = Range{0.0, 0.0};
    // The height must be positive before the reach is taken from it; with equal data values the
    // reach would otherwise have no width and leave no room for the other points.
    core = widen_degenerate(core);

    const double height = core.high - core.low;
    // Data from 0 to 10 may reach from -15 to 25. A polynomial peak of 1000 counts as 25, so the
    // range becomes 0 to 25 and, padded, -1.25 to 26.25; the peak itself is then clipped.
    const Range reach{core.low - kReachBeyondData * height, core.high + kReachBeyondData * height};
    Range wanted = core;
    auto take = [&](float y) {
        // An infinity would otherwise be clamped to the limit and stretch the range as far as it
        // goes.
        if (!std::isfinite(y)) return;
        const double clamped = std::clamp(static_cast<double>(y), reach.low, reach.high);
        wanted.low = std::min(wanted.low, clamped);
        wanted.high = std::max(wanted.high, clamped);
    };
    for (float y : data.YI) take(y);
    for (const Sample& s : curve) take(s.y);
    return pad(wanted, 0.05);
}

std::string plot_svg(const PlotData& data, const std::string& title) {
    // The same span as in horizontal_range but without the padding, so the curve ends at the
    // outermost abscissae and not at the frame.
    Range span;
    bool any = false;
    for (float x : data.X) extend(span, any, x);
    for (float x : data.XI) extend(span, any, x);
    // No data points, no polynomial: the program's empty sum gives zeros at
    // the abscissae, and those show as the interpolated points they are.
    const std::vector<Sample> curve =
        any && !data.X.empty() ? sample_polynomial(data, span, kDenseSamples) : std::vector<Sample>{};
    // The curve must exist before this line, as vertical_range takes its samples into account.
    const Frame frame{horizontal_range(data), vertical_range(data, curve)};

    std::string svg;
    svg.reserve(64 * 1024);
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
    attribute(svg, "width", kWidth);
    attribute(svg, "height", kHeight);
    svg += " viewBox=\"0 0 ";
    append_coordinate(svg, kWidth);
    svg += ' ';
    append_coordinate(svg, kHeight);
    svg += "\">\n";
    svg += "<title>";
    append_escaped(svg, title.c_str());
    svg += "</title>\n";
    svg += kStyle;
    // draw_curve refers to this clip path by its id, so the two must keep the same name; the
    // rectangle matches the frame that draw_axes draws.
    svg += "<defs><clipPath id=\"plot-area\"><rect";
    attribute(svg, "x", kLeft);
    attribute(svg, "y", kTop);
    attribute(svg, "width", kRight - kLeft);
    attribute(svg, "height", kBottom - kTop);
    svg += "/></clipPath></defs>\n";
    // The background has to come before everything visible, or it would cover it.
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    text(svg, "title", kLeft, kTop - 22, title.c_str());

    draw_axes(svg, frame);
    const CurveMarks curve_marks = draw_curve(svg, frame, curve);
    // Rings over diamonds: where an abscissa is also a data abscissa both show.
    const PointMarks point_marks = draw_interpolated_points(svg, frame, data);
    draw_data_points(svg, frame, data);
    draw_legend(svg, data, curve_marks, point_marks);
    svg += "</svg>\n";
    return svg;
}

}  // namespace plot
