// Number renderers. Each writes exactly w characters to `out` (no NUL) and
// returns true when the value did not fit (the field is then w asterisks).
#pragma once

#include <cstdint>

namespace records {

bool render_fixed(float value, int w, int q, char* out);
bool render_exponent(float value, int w, int d, int e, char* out);

// The program's own fields, each compiled on its own: the free-format real,
// render_general(value, 15, 7, 2, out); the run log's real,
// render_fraction_exponent(value, 15, 7, out); and its point number,
// render_integer(value, 3, 3, out) for 0 <= value <= 999. A call with those
// widths as constants goes straight to them.
bool render_free_format_real(float value, char* out);
bool render_log_real(float value, char* out);
bool render_three_digits(std::int32_t value, char* out);

namespace render_detail {
bool integer(std::int32_t value, int w, int m, char* out);
bool general(float value, int w, int d, int e, char* out);
bool fraction_exponent(float value, int w, int d, char* out);
}  // namespace render_detail

inline bool render_integer(std::int32_t value, int w, int m, char* out) {
    if (w == 3 && m == 3 && static_cast<std::uint32_t>(value) <= 999u) return render_three_digits(value, out);
    return render_detail::integer(value, w, m, out);
}

inline bool render_general(float value, int w, int d, int e, char* out) {
    if (w == 15 && d == 7 && e == 2) return render_free_format_real(value, out);
    return render_detail::general(value, w, d, e, out);
}

// The exponent field of formatted records: 0.D1...Dd E±xx.
inline bool render_fraction_exponent(float value, int w, int d, char* out) {
    if (w == 15 && d == 7) return render_log_real(value, out);
    return render_detail::fraction_exponent(value, w, d, out);
}

}  // namespace records
