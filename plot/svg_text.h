// Text pieces of the SVG document. Numbers go through the program's own
// renderers, so the plot shows them exactly as the program's files do.
#pragma once

#include <string>

#include "records/render.h"

namespace plot {

// A coordinate with at most `places` digits after the point, without
// trailing zeros. The value must be finite and below 10^7 in magnitude.
void append_coordinate(std::string& svg, double value, int places = 2);

// A single-precision value as the results file shows it (7 or 8 significant
// digits, Infinity, -Infinity, NaN), without its padding blanks.
void append_value(std::string& svg, float value);
// A value given by its decimal digits, in the same layout.
void append_value(std::string& svg, const records::DecimalReal& value);

// Text for an element or an attribute: markup characters become entities,
// control bytes, and bytes that do not form UTF-8 or form a character XML
// does not allow, become '?'.
void append_escaped(std::string& svg, const char* text);

}  // namespace plot

namespace plot {

// A count, in decimal.
void append_count(std::string& svg, long count);

}  // namespace plot
