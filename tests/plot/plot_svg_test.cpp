// The picture: markers for every point, the range that keeps a wild
// polynomial readable, what is clipped or not finite marked on the edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "plot/plot_svg.h"
#include "plot/svg_text.h"
#include "program/korvante.h"

namespace {

using plot::PlotData;

std::size_t count_of(const std::string& svg, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = svg.find(piece); at != std::string::npos; at = svg.find(piece, at + 1)) ++count;
    return count;
}

// The Runge data: 11 equally spaced points of 1/(1+25x^2), 41 abscissae.
PlotData runge() {
    PlotData data;
    for (int k = 0; k <= 10; ++k) {
        const float x = static_cast<float>(-1.0 + 0.2 * k);
        data.X.push_back(x);
        data.Y.push_back(static_cast<float>(1.0 / (1.0 + 25.0 * double(x) * double(x))));
    }
    for (int k = 0; k <= 40; ++k) {
        const float x = static_cast<float>(-1.0 + 0.05 * k);
        data.XI.push_back(x);
        data.YI.push_back(KORVANTE(data.X.data(), data.Y.data(), 11, x));
    }
    return data;
}

// Every number in a geometry attribute must be a plain number: an infinity
// or a NaN that reached a coordinate would make the image unreadable.
void expect_plain_coordinates(const std::string& svg) {
    std::size_t seen = 0;
    for (const char* name : {" x=\"", " y=\"", " x1=\"", " y1=\"", " x2=\"", " y2=\"", " cx=\"", " cy=\"",
                             " r=\"", " width=\"", " height=\"", " d=\""}) {
        const std::string opening = name;
        for (std::size_t at = svg.find(opening); at != std::string::npos; at = svg.find(opening, at + 1)) {
            const std::size_t start = at + opening.size();
            const std::string value = svg.substr(start, svg.find('"', start) - start);
            ++seen;
            EXPECT_EQ(value.find_first_not_of("-0123456789. MLZ%"), std::string::npos) << opening << value;
        }
    }
    EXPECT_GT(seen, 50u);
}

TEST(Picture, OneMarkerPerPointAndTheCurveWhole) {
    const PlotData data = runge();
    const std::string svg = plot::plot_svg(data, "korvante: runge");
    EXPECT_EQ(count_of(svg, "class=\"data-point\""), 11u);
    EXPECT_EQ(count_of(svg, "class=\"interpolated-point"), 41u);
    EXPECT_EQ(count_of(svg, "class=\"curve\""), 1u);
    // The Runge polynomial reaches 1.92 near the ends and dips to -0.23:
    // within reach of the data's own height, so nothing is clipped.
    EXPECT_EQ(count_of(svg, "class=\"clip-mark\""), 0u);
    EXPECT_EQ(count_of(svg, "beyond the range"), 0u);
    EXPECT_NE(svg.find("data points (11)"), std::string::npos);
    EXPECT_NE(svg.find("interpolated points (41)"), std::string::npos);
    expect_plain_coordinates(svg);
}

TEST(Picture, CurvePassesThroughTheDataAndInterpolatedPoints) {
    const PlotData data = runge();
    const auto curve = plot::sample_polynomial(data, plot::Range{-1.0, 1.0}, 1200);
    ASSERT_GE(curve.size(), 1201u);
    for (std::size_t i = 1; i < curve.size(); ++i) ASSERT_LT(curve[i - 1].x, curve[i].x);
    auto value_at = [&](float x) {
        for (const auto& s : curve)
            if (s.x == x) return s.y;
        ADD_FAILURE() << "no sample at " << x;
        return 0.0f;
    };
    // At a node the nodal form gives the ordinate exactly.
    for (std::size_t i = 0; i < data.X.size(); ++i) EXPECT_EQ(value_at(data.X[i]), data.Y[i]);
    for (std::size_t k = 0; k < data.XI.size(); ++k) EXPECT_EQ(value_at(data.XI[k]), data.YI[k]);
}

TEST(Picture, WildValuesAreClippedAndMarked) {
    // Extrapolation far outside the data: the polynomial through (0,0), (1,1),
    // (2,0) at x = 12 is -120, a hundred times the data's height.
    PlotData data;
    data.X = {0.0f, 1.0f, 2.0f};
    data.Y = {0.0f, 1.0f, 0.0f};
    data.XI = {0.5f, 12.0f};
    for (float x : data.XI) data.YI.push_back(KORVANTE(data.X.data(), data.Y.data(), 3, x));
    ASSERT_EQ(data.YI[1], -120.0f);

    const auto curve = plot::sample_polynomial(data, plot::Range{0.0, 12.0}, 1200);
    const plot::Range y = plot::vertical_range(data, curve);
    // At most 1.5 data heights below the data, plus the 5% margin.
    EXPECT_GE(y.low, -1.5 - 0.05 * 4.0 - 1e-9);
    EXPECT_LE(y.high, 1.0 + 0.05 * 4.0 + 1e-9);

    const std::string svg = plot::plot_svg(data, "extrapolated");
    EXPECT_EQ(count_of(svg, "class=\"interpolated-point clipped\""), 1u);
    EXPECT_EQ(count_of(svg, "class=\"interpolated-point\""), 1u);
    EXPECT_GE(count_of(svg, "class=\"clip-mark\""), 1u);
    EXPECT_NE(svg.find("polynomial beyond the range"), std::string::npos);
    EXPECT_NE(svg.find("value below the range"), std::string::npos);
    // The clipped point still tells its value.
    EXPECT_NE(svg.find("<title>12.00000, -120.0000</title>"), std::string::npos);
    expect_plain_coordinates(svg);
}

// The clip marks drawn, each as its left and right ends.
std::vector<std::pair<double, double>> clip_marks(const std::string& svg) {
    std::vector<std::pair<double, double>> marks;
    const std::string opening = "<line class=\"clip-mark\"";
    for (std::size_t at = svg.find(opening); at != std::string::npos; at = svg.find(opening, at + 1)) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        const int read = std::sscanf(svg.c_str() + at + opening.size(),
                                     " x1=\"%lf\" y1=\"%lf\" x2=\"%lf\" y2=\"%lf\"", &x1, &y1, &x2, &y2);
        EXPECT_EQ(read, 4) << svg.substr(at, 80);
        marks.emplace_back(x1, x2);
    }
    return marks;
}

// A value exactly on the edge of the vertical range is inside it: the line
// through (0, 0) and (1, 8) reaches 21 at 2.625, clamped to 1.5 data heights
// above the data (20) and padded by 5% of that: the top edge is 21 exactly.
// A little further out only the last sample of the curve is beyond the edge:
// its mark still has a width to be seen.
TEST(Picture, AValueOnTheEdgeIsInsideTheRangeAndOneJustBeyondIsMarked) {
    struct Case {
        float xi;
        bool clipped;
    };
    const Case cases[] = {{2.625f, false}, {2.6255f, true}};
    for (const Case& c : cases) {
        PlotData data;
        data.X = {0.0f, 1.0f};
        data.Y = {0.0f, 8.0f};
        data.XI = {c.xi};
        data.YI = {KORVANTE(data.X.data(), data.Y.data(), 2, c.xi)};
        const auto curve = plot::sample_polynomial(data, plot::Range{0.0, c.xi}, 1200);
        ASSERT_EQ(plot::vertical_range(data, curve).high, 21.0) << c.xi;
        ASSERT_EQ(curve.back().y > 21.0f, c.clipped) << c.xi;
        ASSERT_LE(curve[curve.size() - 2].y, 21.0f) << c.xi;

        const std::string svg = plot::plot_svg(data, "on the edge");
        EXPECT_EQ(count_of(svg, "beyond the range"), c.clipped ? 1u : 0u) << c.xi;
        EXPECT_EQ(count_of(svg, "class=\"interpolated-point\""), c.clipped ? 0u : 1u) << c.xi;
        EXPECT_EQ(count_of(svg, "class=\"interpolated-point clipped\""), c.clipped ? 1u : 0u) << c.xi;
        const auto marks = clip_marks(svg);
        EXPECT_EQ(marks.size(), c.clipped ? 1u : 0u) << c.xi;
        for (const auto& [x1, x2] : marks) EXPECT_GE(x2 - x1, 3.0) << c.xi;
    }
}

TEST(Picture, InfinitiesAndNaNAreMarkedAtTheEdge) {
    // Two equal abscissae: every term through them divides by zero.
    PlotData data;
    data.X = {0.0f, 0.0f, 1.0f};
    data.Y = {1.0f, 2.0f, 3.0f};
    data.XI = {0.5f, 0.0f, 2.0f};
    for (float x : data.XI) data.YI.push_back(KORVANTE(data.X.data(), data.Y.data(), 3, x));
    ASSERT_EQ(data.YI[0], std::numeric_limits<float>::infinity());
    ASSERT_TRUE(std::isnan(data.YI[1]));
    ASSERT_EQ(data.YI[2], -std::numeric_limits<float>::infinity());

    const std::string svg = plot::plot_svg(data, "equal abscissae");
    EXPECT_EQ(count_of(svg, "class=\"data-point\""), 3u);
    EXPECT_EQ(count_of(svg, "class=\"interpolated-point infinite\""), 2u);
    EXPECT_EQ(count_of(svg, "class=\"interpolated-point nan\""), 1u);
    EXPECT_NE(svg.find(">Infinity (on the top edge)"), std::string::npos);
    EXPECT_NE(svg.find(">-Infinity (on the bottom edge)"), std::string::npos);
    EXPECT_NE(svg.find("NaN (on the bottom edge)"), std::string::npos);
    EXPECT_NE(svg.find("<title>0.5000000, Infinity</title>"), std::string::npos);
    EXPECT_NE(svg.find("polynomial: no finite value"), std::string::npos);
    EXPECT_EQ(count_of(svg, "gaps"), 0u);  // a polynomial all gap has no gaps to name
    expect_plain_coordinates(svg);
}

TEST(Picture, EmptyRunStillDrawsAxes) {
    const std::string svg = plot::plot_svg(PlotData{}, "empty");
    EXPECT_EQ(count_of(svg, "class=\"data-point\""), 0u);
    EXPECT_EQ(count_of(svg, "class=\"interpolated-point"), 0u);
    EXPECT_GE(count_of(svg, "class=\"tick-label-y\""), 4u);
    EXPECT_EQ(count_of(svg, "polynomial"), 0u);
    expect_plain_coordinates(svg);
}

TEST(Picture, NoDataPointsNoPolynomial) {
    // The program writes zeros at the abscissae (an empty sum); there is no
    // polynomial to draw or to name.
    PlotData data;
    data.XI = {1.0f, 2.0f};
    data.YI = {0.0f, 0.0f};
    const std::string svg = plot::plot_svg(data, "no data");
    EXPECT_EQ(count_of(svg, "class=\"interpolated-point\""), 2u);
    EXPECT_EQ(count_of(svg, "class=\"curve\""), 0u);
    EXPECT_EQ(count_of(svg, "legend-curve\""), 0u);
    EXPECT_EQ(count_of(svg, "polynomial"), 0u);
    expect_plain_coordinates(svg);

    // The results are all the range has to hold; given other values than a
    // run's zeros, it holds them too.
    data.YI = {50.0f, 70.0f};
    const plot::Range y = plot::vertical_range(data, {});
    EXPECT_LE(y.low, 50.0);
    EXPECT_GE(y.high, 70.0);
}

// The texts of the legend's entries, in order.
std::vector<std::string> legend_texts(const std::string& svg) {
    std::vector<std::string> texts;
    const std::string opening = "<text class=\"legend\"";
    for (std::size_t at = svg.find(opening); at != std::string::npos; at = svg.find(opening, at + 1)) {
        const std::size_t start = svg.find('>', at) + 1;
        texts.push_back(svg.substr(start, svg.find("</text>", start) - start));
    }
    return texts;
}

// Through (0, 1) and (1, 2) the polynomial is 1 + x, exactly 2 at x = 1:
// results given off it by a known relative error keep a known number of
// correct digits. Fewer than 3 are ringed; 3 are not.
TEST(Picture, ResultsBelowThreeCorrectDigitsAreRinged) {
    struct Case {
        float result;  // at x = 1
        bool ringed;
    };
    const Case cases[] = {
        {2.0f, false},     // all 7 digits
        {2.0018f, false},  // relative error 9e-4: 3 digits
        {2.0022f, true},   // 1.1e-3: 2 digits
        {2.5f, true},      // 0 digits
    };
    for (const Case& c : cases) {
        PlotData data;
        data.X = {0.0f, 1.0f};
        data.Y = {1.0f, 2.0f};
        data.XI = {1.0f};
        data.YI = {c.result};
        const std::string svg = plot::plot_svg(data, "digits");
        EXPECT_EQ(count_of(svg, "class=\"few-digits\""), c.ringed ? 1u : 0u) << c.result;
        EXPECT_EQ(count_of(svg, "fewer than 3 correct digits (1)"), c.ringed ? 1u : 0u) << c.result;
    }
}

// The legend lists the abscissae of ringed results four to a line, twelve at
// most; a longer list is cut and says so.
TEST(Picture, LegendListsTwelveRingedAbscissaeAndMarksACut) {
    for (const int ringed : {1, 12, 13, 20}) {
        PlotData data;
        data.X = {0.0f, 1.0f};
        data.Y = {1.0f, 2.0f};
        std::string expected = "at x = ";
        for (int k = 1; k <= ringed; ++k) {
            data.XI.push_back(static_cast<float>(k));
            data.YI.push_back(1.05f * static_cast<float>(1 + k));  // 1 correct digit
            if (k > 12) continue;
            if (k > 1) expected += ", ";
            plot::append_value(expected, static_cast<float>(k));
        }
        if (ringed > 12) expected += ", ...";

        const std::vector<std::string> texts = legend_texts(plot::plot_svg(data, "listed"));
        const std::string heading = "fewer than 3 correct digits (" + std::to_string(ringed) + ")";
        const auto at = std::find(texts.begin(), texts.end(), heading);
        ASSERT_NE(at, texts.end()) << ringed;
        std::string listed;
        for (auto line = at + 1; line != texts.end(); ++line) listed += (line == at + 1 ? "" : ", ") + *line;
        EXPECT_EQ(listed, expected) << ringed;
        EXPECT_EQ(texts.end() - (at + 1), (std::min(ringed, 12) + 3) / 4) << ringed;
    }
}

// Whether each triangle of the class points up (true) or down, from its
// path: the tip first, then a corner of the base.
std::vector<bool> triangles_up(const std::string& svg, const std::string& css_class) {
    std::vector<bool> up;
    const std::string opening = "class=\"" + css_class + "\" d=\"M";
    for (std::size_t at = svg.find(opening); at != std::string::npos; at = svg.find(opening, at + 1)) {
        double tip_x = 0, tip_y = 0, base_x = 0, base_y = 0;
        const int read = std::sscanf(svg.c_str() + at + opening.size(), "%lf %lfL%lf %lf", &tip_x, &tip_y,
                                     &base_x, &base_y);
        EXPECT_EQ(read, 4) << svg.substr(at, 60);
        up.push_back(tip_y < base_y);
    }
    return up;
}

// The kinds of triangle drawn, as a sorted list without repeats.
std::vector<bool> kinds(std::vector<bool> up) {
    std::sort(up.begin(), up.end());
    up.erase(std::unique(up.begin(), up.end()), up.end());
    return up;
}

TEST(Picture, LegendShowsTheEdgeMarkersAsDrawn) {
    struct Case {
        const char* name;
        std::vector<float> X, Y, XI;
        const char* marker;  // the plot's class; the legend's is "legend-" + kind
        const char* legend;
    };
    const Case cases[] = {
        // Equal abscissae 0, 0: +Infinity at 0.5, -Infinity at 2.
        {"+Infinity", {0, 0, 1}, {1, 2, 3}, {0.5f}, "interpolated-point infinite", "legend-infinite-point"},
        {"-Infinity", {0, 0, 1}, {1, 2, 3}, {2}, "interpolated-point infinite", "legend-infinite-point"},
        {"both infinities",
         {0, 0, 1},
         {1, 2, 3},
         {2, 0.5f},
         "interpolated-point infinite",
         "legend-infinite-point"},
        // Extrapolated far out: -120 and +120 at 12.
        {"below", {0, 1, 2}, {0, 1, 0}, {12}, "interpolated-point clipped", "legend-clipped-point"},
        {"above", {0, 1, 2}, {0, -1, 0}, {12}, "interpolated-point clipped", "legend-clipped-point"},
    };
    for (const Case& c : cases) {
        PlotData data;
        data.X = c.X;
        data.Y = c.Y;
        data.XI = c.XI;
        for (float x : data.XI)
            data.YI.push_back(
                KORVANTE(data.X.data(), data.Y.data(), static_cast<std::int32_t>(data.X.size()), x));
        const std::string svg = plot::plot_svg(data, c.name);
        const std::vector<bool> drawn = kinds(triangles_up(svg, c.marker));
        ASSERT_FALSE(drawn.empty()) << c.name;
        const std::vector<bool> shown = triangles_up(svg, c.legend);
        EXPECT_EQ(shown.size(), drawn.size()) << c.name;  // one glyph for each kind
        EXPECT_EQ(kinds(shown), drawn) << c.name;
    }
}

TEST(SvgText, MarkupAndStrayBytesAreEscaped) {
    struct Case {
        const char* given;
        const char* expected;
    };
    const Case cases[] = {
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&apos;"},
        {"tab\there", "tab?here"},
        {"del\x7F", "del?"},
        {"caff\xC3\xA8", "caff\xC3\xA8"},  // valid UTF-8 stays
        {"\xF0\x9F\x93\x88", "\xF0\x9F\x93\x88"},
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF, the last there is
        {"bad\xE8x", "bad?x"},                     // a Latin-1 byte does not
        {"cut\xC3", "cut?"},
        // What no XML document may hold: each byte goes.
        {"\xF4\x90\x80\x80", "????"},  // beyond U+10FFFF
        {"\xED\xA0\x80", "???"},       // a surrogate
        {"\xE0\x80\xAF", "???"},       // '/' spelt long
        {"\xF0\x80\x80\xAF", "????"},
        {"\xEF\xBF\xBF", "???"},  // U+FFFF
    };
    for (const Case& c : cases) {
        std::string out;
        plot::append_escaped(out, c.given);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(SvgText, CoordinatesAreShort) {
    struct Case {
        double value;
        const char* expected;
    };
    const Case cases[] = {{80.0, "80"}, {123.456, "123.46"}, {0.5, "0.5"},      {-12.25, "-12.25"},
                          {0.0, "0"},   {-0.001, "0"},       {1759.9, "1759.9"}};
    for (const Case& c : cases) {
        std::string out;
        plot::append_coordinate(out, c.value);
        EXPECT_EQ(out, c.expected) << c.value;
    }
}

}  // namespace
