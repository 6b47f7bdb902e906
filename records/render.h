// Number renderers. Each writes exactly w characters to `out` (no NUL) and
// returns true when the value did not fit (the field is then w asterisks).
#pragma once

#include <cstdint>

#include "records/layouts.h"

namespace records {

bool render_fixed(float value, int w, int q, char* out);
bool render_exponent(float value, int w, int d, int e, char* out);

// The program's own fields (records/layouts.h), each compiled on its own:
// the free-format real, render_general in kFreeFormatReal; the run log's
// real, render_fraction_exponent in kLogReal; and its point number,
// render_integer in kLogPointNumber for 0 <= value <= 999. A call with those
// widths as constants goes straight to them.
bool render_free_format_real(float value, char* out);
bool render_log_real(float value, char* out);
bool render_three_digits(std::int32_t value, char* out);

// A real given by its decimal digits: (-)0.D1 D2 ... Dn * 10^exponent with
// D1 not 0, n = 0 for zero. Digits past Dn are cut, not rounded; `beyond`
// says whether any of them is not 0, which is all that rounding the value
// once more needs to know to round it exactly.
inline constexpr int kDecimalRealDigits = 17;
struct DecimalReal {
    bool negative = false;
    char digits[kDecimalRealDigits] = {};
    int length = 0;
    int exponent = 0;
    bool beyond = false;
};

// The DecimalReal whose digits are those of `significand` (not 0; at most
// kDecimalRealDigits of them): (-)0.D1...Dn * 10^exponent.
DecimalReal decimal_real(bool negative, std::uint64_t significand, int exponent, bool beyond);

// The general field of `layout` for such a value: what render_general writes
// for a single of those digits, each rounding made from the digits given.
// A value beyond the single range takes as many exponent digits as it needs,
// and the field is wider by them. Returns the characters written.
inline constexpr int kDecimalFieldCapacity = 32;
int render_general_decimal(const DecimalReal& value, const GeneralLayout& layout, char* out);

namespace render_detail {
bool integer(std::int32_t value, int w, int m, char* out);
bool general(float value, int w, int d, int e, char* out);
bool fraction_exponent(float value, int w, int d, char* out);
}  // namespace render_detail

inline bool render_integer(std::int32_t value, int w, int m, char* out) {
    if (is_layout(kLogPointNumber, w, m) && static_cast<std::uint32_t>(value) <= 999u)
        return render_three_digits(value, out);
    return render_detail::integer(value, w, m, out);
}

inline bool render_general(float value, int w, int d, int e, char* out) {
    if (is_layout(kFreeFormatReal, w, d, e)) return render_free_format_real(value, out);
    return render_detail::general(value, w, d, e, out);
}

// The exponent field of formatted records: 0.D1...Dd E±xx.
inline bool render_fraction_exponent(float value, int w, int d, char* out) {
    if (is_layout(kLogReal, w, d)) return render_log_real(value, out);
    return render_detail::fraction_exponent(value, w, d, out);
}

// The same in a named layout.
inline bool render_integer(std::int32_t value, const IntegerLayout& layout, char* out) {
    return render_integer(value, layout.width, layout.min_digits, out);
}
inline bool render_general(float value, const GeneralLayout& layout, char* out) {
    return render_general(value, layout.width, layout.digits, layout.exponent_digits, out);
}

}  // namespace records
