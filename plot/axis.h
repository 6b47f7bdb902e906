// Axis logic of the plot: ranges and ticks at round values.
#pragma once

#include <cstddef>

namespace plot {

struct Range {
    double low = 0.0;
    double high = 1.0;
};

// Ticks at first_index * step, (first_index + 1) * step, ... inside a range,
// with step = mantissa * 10^exponent and mantissa 1, 2 or 5.
struct Ticks {
    long first_index = 0;
    int count = 0;
    int mantissa = 1;
    int exponent = 0;
};

// A range of positive width around the values seen: an empty or a
// single-value range is widened, so that an axis can always be drawn.
Range widen_degenerate(Range range);

// `range` grown by `fraction` of its width on each side.
Range pad(Range range, double fraction);

// Between `wanted` / 2 and 3 * `wanted` / 2 ticks inside the range.
// Requires low < high, both finite.
Ticks choose_ticks(Range range, int wanted);

double tick_value(const Ticks& ticks, int i);

// The label of tick i, with no more digits than the step needs: fixed form
// for steps from 10^-5 to 10^5, exponent form outside. Writes at most
// `capacity` - 1 characters and a NUL; returns the length.
std::size_t tick_label(const Ticks& ticks, int i, char* out, std::size_t capacity);

}  // namespace plot
