// Decimal digit generation for single-precision magnitudes, shared by every
// real renderer. Digits always come from the exact stored binary value (not
// from the shortest text that reads back), rounded half to even.
#pragma once

#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "frame/compiler.h"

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

// ---- The inline fast path ------------------------------------------------
//
// The tables and the exact fallback behind the inline significant-digit
// mode below: every rendered value asks, so the common case is compiled into
// its caller.
namespace digit_tables {
inline constexpr int kMinDecade = -44;
inline constexpr int kMaxDecade = 39;
inline constexpr int kMinPow10 = -38;
inline constexpr int kMaxPow10 = 54;
// start[k - kMinDecade]: the bits of the smallest single at or above 10^k.
struct DecadeTable {
    std::uint32_t start[kMaxDecade - kMinDecade + 1];
};
extern const DecadeTable kDecadeTable;
// kPow10[k - kMinPow10]: the correctly rounded double nearest 10^k.
extern const double kPow10[kMaxPow10 - kMinPow10 + 1];
inline constexpr std::uint32_t kPow10u[] = {
    1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u, 1000000000u,
};
// The exact path of decimal_digits_value, for values the fast one cannot decide.
int exact_digits_value(float magnitude, int n, std::uint32_t& value);
}  // namespace digit_tables

// The exact x with 10^(x-1) <= a < 10^x from the bits of a finite a > 0:
// 2^e2 <= a < 2^(e2+1) makes it floor(e2 * log10(2)) + 1 or one more, and one
// comparison of the ordered bit patterns settles which.
inline int decimal_exponent_of_bits(std::uint32_t bits) {
    const int biased = static_cast<int>(bits >> 23);
    int e2 = 0;
    if (biased != 0) [[likely]]
        e2 = biased - 127;
    else
        e2 = static_cast<int>(std::bit_width(bits & 0x7FFFFFu)) - 1 - 149;
    // floor(e2 * log10(2)), exact for |e2| <= 1650
    const int guess = ((e2 * 78913) >> 18) + 1;
    return guess + (bits >= digit_tables::kDecadeTable.start[guess - digit_tables::kMinDecade] ? 1 : 0);
}

// Significant-digit mode for n <= 9 with D as a whole number instead of
// digits, for callers that decide on x before they need the digits.
//
// For n <= 9 the scaled value v = a * 10^(n-x) is below 2^30. Computed as
// fl(a * fl(10^k)) in double (a is exact in double) it carries two roundings
// of at most 2^-53 relative each, so |computed - v| < 2^-51.9 * 2^30 < 2^-21.
// Only when the computed fraction lies within 2^-20 of one half can the
// rounding direction be in doubt; those values (exact ties among them) take
// the exact path. Computed, v may land just outside [10^(n-1), 10^n), but
// then within 2^-21 of the bound, and it rounds onto it, which gives the
// right digits (10^n carrying as it should).
//
// quick_digits_value_at is decimal_digits_value_at without its exact path:
// false, with x and value left as they were, for the values that would take
// it. A caller whose rare cases go elsewhere anyway keeps the common one free
// of the exact call.
inline bool quick_digits_value_at(float magnitude, int n, int& x, std::uint32_t& value) {
    assert(n >= 1 && n <= 9);
    const double power = digit_tables::kPow10[n - x - digit_tables::kMinPow10];
    const double scaled = static_cast<double>(magnitude) * power;
    const auto whole = static_cast<std::uint32_t>(scaled);
    // The fraction's distance from one half, exact, and its side.
    const double past_half = (scaled - static_cast<double>(whole)) - 0.5;
    if (std::fabs(past_half) <= 0x1p-20) [[unlikely]]
        return false;
    value = whole + (past_half > 0.0 ? 1u : 0u);
    if (value == digit_tables::kPow10u[n]) {
        value = digit_tables::kPow10u[n - 1];
        ++x;
    }
    return true;
}

// decimal_digits_value with x before rounding taken from the caller, who has
// it already (decimal_exponent_of_bits of the magnitude).
inline int decimal_digits_value_at(float magnitude, int n, int x, std::uint32_t& value) {
    if (!quick_digits_value_at(magnitude, n, x, value)) [[unlikely]]
        return digit_tables::exact_digits_value(magnitude, n, value);
    return x;
}

inline int decimal_digits_value(float magnitude, int n, std::uint32_t& value) {
    const std::uint32_t bits = frame::bit_cast<std::uint32_t>(magnitude) & 0x7FFFFFFFu;
    return decimal_digits_value_at(magnitude, n, decimal_exponent_of_bits(bits), value);
}

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// ceil(2^57 / 10^k): value * kDigitScale[k] is value / 10^k with 57 fraction
// bits, too large by less than value / 2^57 < 10^9 / 2^57 < 10^-8. The true
// fraction is a multiple of 10^-k (k <= 8), so that error never carries a
// digit over, and each further pair of digits is exact work on the fraction.
inline constexpr int kDigitFractionBits = 57;
inline constexpr std::uint64_t kDigitFractionMask = (std::uint64_t{1} << kDigitFractionBits) - 1;
inline constexpr std::uint64_t kDigitScale[] = {
    144115188075855872u, 14411518807585588u, 1441151880758559u, 144115188075856u, 14411518807586u,
    1441151880759u,      144115188076u,      14411518808u,      1441151881u,
};
static_assert([] {
    std::uint64_t power = 1;
    for (const std::uint64_t scale : kDigitScale) {
        if (scale != ((std::uint64_t{1} << kDigitFractionBits) + power - 1) / power) return false;
        power *= 10;
    }
    return true;
}());

// Writes the n decimal digits of value (below 10^n, n from 1 to 9), leading
// zeros included. Inline, so that a constant n unrolls: one multiplication
// splits off the leading digit or pair, and each pair after it takes one more,
// with no chain of divisions.
inline void write_decimal(std::uint32_t value, int n, char* digits) {
    assert(n >= 1 && n <= 9 && value < digit_tables::kPow10u[n]);
    const char* const kPairs = kDigitPairs;
    const int lead = 2 - (n & 1);  // digits before the pairs: one when n is odd
    std::uint64_t y = std::uint64_t{value} * kDigitScale[n - lead];
    std::uint64_t top = y >> kDigitFractionBits;
    if (lead == 1) {
        digits[0] = static_cast<char>('0' + top);
    } else {
        digits[0] = kPairs[2 * top];
        digits[1] = kPairs[2 * top + 1];
    }
    for (int i = lead; i < n; i += 2) {
        y = (y & kDigitFractionMask) * 100;
        top = y >> kDigitFractionBits;
        digits[i] = kPairs[2 * top];
        digits[i + 1] = kPairs[2 * top + 1];
    }
}

}  // namespace records
