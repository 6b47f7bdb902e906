// The general field for a value given by its decimal digits: the layout
// rules of the single-precision renderer, applied to digits that come from
// elsewhere (a value wider than a single), each rounding made once.
#include <cstring>

#include "records/decimal_digits.h"
#include "records/render.h"

namespace records {
namespace {

// round_half_even to `keep` significant digits. The cut digits stand for
// themselves and, when `beyond`, one more that is not 0: rounding at or
// before the last given digit then decides as the full expansion would.
// Returns the decimal exponent of the rounded value (one more on a carry).
int rounded(const DecimalReal& value, int keep, char* kept) {
    char digits[kDecimalRealDigits + 1];
    std::memcpy(digits, value.digits, static_cast<std::size_t>(value.length));
    int length = value.length;
    if (value.beyond) digits[length++] = '1';
    if (!round_half_even(digits, length, keep, kept)) return value.exponent;
    kept[0] = '1';  // 10^keep: the digits were all 9
    return value.exponent + 1;
}

void fill(char* out, int count, char c) {
    if (count > 0) std::memset(out, c, static_cast<std::size_t>(count));
}

// d digits of which x are whole, right-aligned in `width` columns: the
// fixed branch of the general field.
int fixed(const char* digits, int d, int x, bool negative, int width, int blanks, char* out) {
    char body[kDecimalFieldCapacity];
    int length = 0;
    if (negative) body[length++] = '-';
    const bool lead_zero = x == 0 && (negative ? 1 : 0) + 1 + d < width;
    if (lead_zero) body[length++] = '0';
    std::memcpy(body + length, digits, static_cast<std::size_t>(x));
    length += x;
    body[length++] = '.';
    std::memcpy(body + length, digits + x, static_cast<std::size_t>(d - x));
    length += d - x;
    if (length > width) {
        fill(out, width + blanks, '*');
        return width + blanks;
    }
    fill(out, width - length, ' ');
    std::memcpy(out + width - length, body, static_cast<std::size_t>(length));
    fill(out + width, blanks, ' ');
    return width + blanks;
}

// D.DDD...E+xx: d + 1 digits, the exponent in at least e digits.
int exponential(const char* digits, int d, int exponent, bool negative, int width, int e, char* out) {
    char body[kDecimalFieldCapacity];
    int length = 0;
    if (negative) body[length++] = '-';
    body[length++] = digits[0];
    body[length++] = '.';
    std::memcpy(body + length, digits + 1, static_cast<std::size_t>(d));
    length += d;
    body[length++] = 'E';
    body[length++] = exponent < 0 ? '-' : '+';
    char reversed[12];
    int count = 0;
    for (long magnitude = exponent < 0 ? -static_cast<long>(exponent) : exponent; magnitude != 0 || count < e;
         magnitude /= 10)
        reversed[count++] = static_cast<char>('0' + magnitude % 10);
    while (count > 0) body[length++] = reversed[--count];
    const int blanks = width > length ? width - length : 0;
    fill(out, blanks, ' ');
    std::memcpy(out + blanks, body, static_cast<std::size_t>(length));
    return blanks + length;
}

}  // namespace

DecimalReal decimal_real(bool negative, std::uint64_t significand, int exponent, bool beyond) {
    DecimalReal value;
    value.negative = negative;
    value.exponent = exponent;
    value.beyond = beyond;
    char reversed[kDecimalRealDigits];
    int count = 0;
    for (; significand != 0 && count < kDecimalRealDigits; significand /= 10)
        reversed[count++] = static_cast<char>('0' + significand % 10);
    int zeros = 0;
    while (zeros < count && reversed[zeros] == '0') ++zeros;
    for (int i = count; i-- > zeros;) value.digits[value.length++] = reversed[i];
    return value;
}

int render_general_decimal(const DecimalReal& value, const GeneralLayout& layout, char* out) {
    const int d = layout.digits;
    const int w = layout.width;
    const int e = layout.exponent_digits;
    if (value.length == 0) {
        render_general(value.negative ? -0.0f : 0.0f, layout, out);
        return w;
    }
    char kept[kDecimalRealDigits + 2];
    // The fixed branch when the value rounded to d digits has a decimal
    // exponent from 0 to d, as for a single.
    const int x = rounded(value, d, kept);
    const int fixed_width = w - (e + 2);
    if (x >= 0 && x <= d) {
        if (fixed_width >= d + 1) return fixed(kept, d, x, value.negative, fixed_width, e + 2, out);
        // Too narrow for the digits and the point: asterisks, as for a single.
        fill(out, fixed_width < 0 ? w : fixed_width, '*');
        fill(out + fixed_width, fixed_width < 0 ? 0 : e + 2, ' ');
        return w;
    }
    const int exponent = rounded(value, d + 1, kept) - 1;
    return exponential(kept, d, exponent, value.negative, w, e, out);
}

}  // namespace records
