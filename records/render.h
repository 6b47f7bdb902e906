// Number renderers. Each writes exactly w characters to `out` (no NUL) and
// returns true when the value did not fit (the field is then w asterisks).
#pragma once

#include <cstdint>

namespace records {

bool render_integer(std::int32_t value, int w, int m, char* out);
bool render_fixed(float value, int w, int q, char* out);
bool render_exponent(float value, int w, int d, int e, char* out);
bool render_general(float value, int w, int d, int e, char* out);

// The exponent field of formatted records: 0.D1...Dd E±xx.
bool render_fraction_exponent(float value, int w, int d, char* out);

}  // namespace records
