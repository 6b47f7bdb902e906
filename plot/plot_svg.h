// The SVG picture of one run: the data points, the interpolated points and
// the interpolating polynomial.
#pragma once

#include <string>
#include <vector>

#include "plot/axis.h"

namespace plot {

struct PlotData {
    std::vector<float> X, Y;    // data points
    std::vector<float> XI, YI;  // interpolated points as the run wrote them
};

// One sample of the polynomial.
struct Sample {
    float x;
    float y;
};

// The polynomial at every data and interpolation abscissa and at `dense`
// equally spaced abscissae over the span of all abscissae, in increasing x,
// computed by the program's own KORVANTE.
std::vector<Sample> sample_polynomial(const PlotData& data, Range span, int dense);

// The horizontal range: the span of all abscissae, padded.
Range horizontal_range(const PlotData& data);

// The vertical range. It always holds the data points. It grows to hold the
// interpolated points and the polynomial only up to 1.5 times the data's own
// height above and below, so that a wildly oscillating polynomial leaves the
// data readable; whatever lies beyond is clipped and marked as such.
Range vertical_range(const PlotData& data, const std::vector<Sample>& curve);

// The whole document. `title` is shown above the plot.
std::string plot_svg(const PlotData& data, const std::string& title);

}  // namespace plot
