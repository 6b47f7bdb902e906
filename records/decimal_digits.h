// Decimal digit generation for single-precision magnitudes, shared by every
// real renderer. Digits always come from the exact stored binary value (not
// from the shortest text that reads back), rounded half to even.
#pragma once

#include <cstdint>

namespace records {

// A finite single-precision value is M * 2^E with M < 2^24 and E >= -149, so
// its exact expansion M * 5^149 / 10^149 has at most 112 significant digits
// (2^24 * 5^149 < 10^112).
constexpr int kMaxExactDigits = 112;

// The exact decimal expansion of a finite magnitude a > 0:
// a = 0.digits[0..length) * 10^exponent, first digit nonzero, trailing zeros
// dropped. Digits are ASCII '0'..'9'.
struct ExactDecimal {
    char digits[kMaxExactDigits];
    int length;
    int exponent;
};
void exact_decimal(float magnitude, ExactDecimal& out);

// The exact x with 10^(x-1) <= a < 10^x for a finite magnitude a > 0.
int decimal_exponent(float magnitude);

// round_half_even of the exact rational r whose whole part is the first
// `keep` digits of digits[0..length) (missing digits count as zeros) and whose
// fraction is the rest. Writes the rounded whole part, `keep` digits, to
// `kept`. Returns true when the rounding carried out of the top digit: the
// result is then 10^keep and `kept` holds `keep` zeros. A negative `keep`
// means r < 0.1, which rounds to 0 (nothing is written, no carry).
bool round_half_even(const char* digits, int length, int keep, char* kept);

struct SignificantDigits {
    int n;  // at least 1
};
struct DecimalPlaces {
    int q;  // at least 0
};

// Significant-digit mode: writes the n digits of D = round_half_even(a * 10^(n-x))
// to `digits` and returns x, where 10^(x-1) <= a < 10^x before rounding; a
// carry out of the top digit gives D = 10^(n-1) and x + 1. The first digit is
// never '0'. Requires a finite magnitude a > 0.
int decimal_digits(float magnitude, SignificantDigits mode, char* digits);

// Place mode: writes the whole number N = round_half_even(a * 10^q) without
// leading zeros to `digits` and returns its length (0 when N = 0). Returns -1,
// having written nothing useful, when N has more than `capacity` digits.
// Requires a finite magnitude a > 0.
int decimal_digits(float magnitude, DecimalPlaces mode, char* digits, int capacity);

// Significant-digit mode for n <= 9 with D as a whole number instead of
// digits, for callers that decide on x before they need the digits.
int decimal_digits_value(float magnitude, int n, std::uint32_t& value);

// Writes the n decimal digits of value (below 10^n), leading zeros included.
// Inline, so that a constant n unrolls.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline void write_decimal(std::uint32_t value, int n, char* digits)
{
    // Two digits per division halves the chain of dependent divisions.
    const char* const kPairs = kDigitPairs;
    int i = n;
    for (; i >= 2; i -= 2) {
        const std::uint32_t pair = value % 100;
        value /= 100;
        digits[i - 2] = kPairs[2 * pair];
        digits[i - 1] = kPairs[2 * pair + 1];
    }
    if (i == 1) digits[0] = static_cast<char>('0' + value % 10);
}

}  // namespace records
