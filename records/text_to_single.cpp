// Conversion of a numeric token to single precision.
//
// The conversion rounds twice, on purpose, because that is what the files
// this program reads have always been read with: the first 27 significant
// digits are gathered into a double G, multiplied by the double nearest to the
// power of ten (each step rounded to double), and only that double V is rounded
// to single precision (ties to even; below 2^-126 to a multiple of 2^-149 with
// ties away from zero). This is NOT the correctly rounded conversion, and it
// must not be "fixed" into one. Example: "16777217.0000000001" lies just above
// the midpoint 16777217 between the singles 16777216 and 16777218, so a
// correctly rounding parser gives 16777218 (4B800001); here G*P rounds to the
// double 16777217 exactly and the tie then goes to even, 16777216 (4B800000).
// The tests keep that input.
#include "records/text_to_single.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "frame/compiler.h"
#include "records/input_powers.h"

namespace records {
namespace {

// Each literal 1eK is rounded by the compiler to the nearest double; the tests
// check every entry against exact integer arithmetic.
constexpr double kPowers[] = {
    1e-46, 1e-45, 1e-44, 1e-43, 1e-42, 1e-41, 1e-40, 1e-39, 1e-38, 1e-37, 1e-36, 1e-35, 1e-34, 1e-33, 1e-32,
    1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17,
    1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,
    1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,
    1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,  1e27,  1e28,
    1e29,  1e30,  1e31,  1e32,  1e33,  1e34,  1e35,  1e36,  1e37,  1e38,
};
// The usual path's scales are entries of the table.
constexpr bool fraction_scales_are_tabled() {
    for (int k = 0; k <= quick_detail::kFractionDigits; ++k) {
        if (quick_detail::kFractionScale[k] != kPowers[-k - kSmallestTabledPower]) return false;
    }
    return true;
}
static_assert(fraction_scales_are_tabled());
static_assert(sizeof(kPowers) / sizeof(kPowers[0]) == kLargestTabledPower - kSmallestTabledPower + 1);
constexpr double kPowerMinus60 = 1e-60;
constexpr double kPowerMinus72 = 1e-72;

// Decimal exponents e for which every product of up to 18 digits and 10^e,
// from 10^e up to 10^(e + its digits), is a normal single far from overflow.
constexpr std::int64_t kPlainLowest = -37;
constexpr std::int64_t kPlainHighest = 38;

// Kept significant digits: 27. The first 18 fit 64 bits; the last 9 fit 32.
constexpr int kKeptDigits = 27;
constexpr int kLeadingDigits = 18;
constexpr double kScale[kKeptDigits - kLeadingDigits + 1] = {1e0, 1e1, 1e2, 1e3, 1e4,
                                                             1e5, 1e6, 1e7, 1e8, 1e9};

// An exponent of more than this many significant digits is out of range.
constexpr int kExponentDigits = 6;
// The one-pass conversion takes exponents of at most this many.
constexpr int kQuickExponentDigits = 5;
static_assert(kQuickExponentDigits < kExponentDigits);
// Beyond this many digits the exponent's value no longer matters (a token is
// far shorter than 10^17 digits), so it stops growing instead of overflowing.
constexpr std::ptrdiff_t kExponentValueDigits = 18;
// Out of range when e + n exceeds 39 or is below -45.
constexpr std::int64_t kLargestMagnitude = 39;
constexpr std::int64_t kSmallestMagnitude = -45;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_exponent_letter(char c) {
    return c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q';
}

// Digits of the mantissa as the conversion sees them.
struct Mantissa {
    std::uint64_t leading = 0;     // the first min(n, 18) significant digits
    std::uint32_t trailing = 0;    // significant digits 19 to 27
    std::int64_t significant = 0;  // n, including dropped digits
    std::int64_t after_point = 0;  // f, including zeros and dropped digits
};

void add_digit(Mantissa& m, unsigned digit) {
    if (m.significant < kLeadingDigits) {
        m.leading = m.leading * 10 + digit;
    } else if (m.significant < kKeptDigits) {
        m.trailing = m.trailing * 10 + digit;
    }
    ++m.significant;
}

// G, the kept digits as a double. Up to 18 digits G is their exact integer
// rounded once. Beyond 18 that rounded value is scaled by 10^k for the k
// further digits (k <= 9) and the further digits are added, each step
// rounded: two roundings more, which is what makes a 19- to 27-digit G differ
// from the exact integer rounded once. Holding the first 18 digits in one
// integer loses nothing against joining them nine at a time in doubles:
// nine digits times 10^k is exact, since 10^9 * 5^9 < 2^53, so that join
// rounds only at its sum.
double digits_value(const Mantissa& m) {
    const double g = static_cast<double>(m.leading);
    if (m.significant <= kLeadingDigits) return g;
    const std::int64_t last = (m.significant < kKeptDigits ? m.significant : kKeptDigits) - kLeadingDigits;
    return g * kScale[last] + static_cast<double>(m.trailing);
}

// The product V (positive) to single precision: infinity from the midpoint
// above the largest single, zero at or below half the smallest subnormal.
float round_to_single(double v) {
    // (2 - 2^-24) * 2^127: the midpoint between the largest single and 2^128.
    constexpr double kOverflowThreshold = 0x1.ffffffp+127;
    constexpr double kZeroThreshold = 0x1p-150;
    constexpr double kSmallestNormal = 0x1p-126;
    if (v >= kOverflowThreshold) return std::numeric_limits<float>::infinity();
    if (v <= kZeroThreshold) return 0.0f;
    if (v >= kSmallestNormal) return static_cast<float>(v);  // to nearest, ties to even
    // A multiple of 2^-149, ties away from zero; the scaling by 2^149 is exact.
    const double multiple = std::round(v * 0x1p149);
    return static_cast<float>(multiple * 0x1p-149);
}

float with_sign(float magnitude, bool negative) { return negative ? -magnitude : magnitude; }

// The number of decimal digits of 0 < v < 10^18, from its bit length.
int decimal_length(std::uint64_t v) {
    const int bits = 64 - std::countl_zero(v);
    const int guess = (bits * 1233) >> 12;  // 1233 / 4096 is just above log10(2)
    return guess + (v >= quick_detail::kTenTo[guess] ? 1 : 0);
}

// An exponent as both conversions read it: a letter with an optional sign,
// or a sign, then digits.
struct Exponent {
    std::int64_t value = 0;   // signed; saturated, never overflowing
    std::int64_t digits = 0;  // significant digits, leading zeros not counted
    bool sign_without_digit = false;
};

// Reads the exponent that opens at p (an exponent letter or a sign), up to
// the first byte that is no digit or `end`; returns where it ends.
FRAME_ALWAYS_INLINE const char* read_exponent(const char* p, const char* end, Exponent& exponent) {
    if (is_exponent_letter(*p)) ++p;
    bool negative = false;
    bool sign = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        sign = true;
        ++p;
    }
    const char* const first_digit = p;
    while (p < end && *p == '0') ++p;  // leading zeros are not significant
    const char* const first_significant = p;
    // The value of the first kExponentValueDigits significant digits, which
    // an int64 holds; it stops growing there.
    const char* const last_kept = end - p > kExponentValueDigits ? p + kExponentValueDigits : end;
    std::int64_t magnitude = 0;
    for (; p < last_kept && is_digit(*p); ++p) magnitude = magnitude * 10 + (*p - '0');
    while (p < end && is_digit(*p)) ++p;
    exponent.digits = p - first_significant;
    exponent.value = negative ? -magnitude : magnitude;
    exponent.sign_without_digit = sign && p == first_digit;
    return p;
}

// Whether G * 10^e, G of at most `digits` digits (at most 18), lies in the
// plain range: 10^e <= G * P < 10^(e + digits) lies well inside the normal
// singles, so there is no range to check and the rounding to single is the
// plain one, which plain_single makes.
constexpr bool in_plain_range(std::int64_t e, std::int64_t digits) {
    return e >= kPlainLowest && e + digits <= kPlainHighest;
}
FRAME_ALWAYS_INLINE float plain_single(std::uint64_t g, std::int64_t e, bool negative) {
    const double v = static_cast<double>(g) * kPowers[e - kSmallestTabledPower];
    return with_sign(static_cast<float>(v), negative);
}

// The tail both conversions share: G * 10^exponent for the mantissa's
// digits, range-checked and rounded to single. An overflow is an infinity
// with the status conversion.
FRAME_ALWAYS_INLINE SingleConversion scaled_single(const Mantissa& m, const Exponent& exponent,
                                                   bool negative) {
    if (m.significant == 0) return {with_sign(0.0f, negative), ReadStatus::ok};

    const bool long_exponent = exponent.digits > kExponentDigits;
    const std::int64_t e = exponent.value - m.after_point;
    if (!long_exponent && m.significant <= kLeadingDigits && in_plain_range(e, m.significant)) {
        return {plain_single(m.leading, e, negative), ReadStatus::ok};
    }
    const std::int64_t magnitude = e + m.significant;
    if (long_exponent || magnitude > kLargestMagnitude || magnitude < kSmallestMagnitude) {
        const bool large = magnitude > kLargestMagnitude || (long_exponent && exponent.value > 0);
        if (large) {
            return {with_sign(std::numeric_limits<float>::infinity(), negative), ReadStatus::conversion};
        }
        return {with_sign(0.0f, negative), ReadStatus::ok};
    }
    const std::int64_t q = e + (m.significant > kKeptDigits ? m.significant - kKeptDigits : 0);

    const double v = digits_value(m) * decimal_scale(static_cast<int>(q));
    const float magnitude_single = round_to_single(v);
    const ReadStatus status = std::isinf(magnitude_single) ? ReadStatus::conversion : ReadStatus::ok;
    return {with_sign(magnitude_single, negative), status};
}

}  // namespace

double nearest_power_of_ten(int k) {
    if (k == kLowPowerNear) return kPowerMinus60;
    if (k == kLowPowerFar) return kPowerMinus72;
    return kPowers[k - kSmallestTabledPower];
}

double decimal_scale(int q) {
    if (q >= kSmallestTabledPower) return kPowers[q - kSmallestTabledPower];
    // 10^j is exact for j <= 22; here 0 <= j <= 13.
    const int base = q >= kLowPowerNear ? kLowPowerNear : kLowPowerFar;
    return kPowers[q - base - kSmallestTabledPower] * nearest_power_of_ten(base);
}

SingleConversion text_to_single(const char* text, std::size_t length) {
    const char* p = text;
    const char* const end = text + length;

    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }

    Mantissa m;
    for (; p < end && is_digit(*p); ++p) {
        const unsigned digit = static_cast<unsigned>(*p - '0');
        if ((digit | m.significant) != 0) add_digit(m, digit);  // leading zeros are not significant
    }
    if (p < end && *p == '.') {
        const char* const fraction = ++p;
        for (; p < end && is_digit(*p); ++p) {
            const unsigned digit = static_cast<unsigned>(*p - '0');
            if ((digit | m.significant) != 0) add_digit(m, digit);
        }
        m.after_point = p - fraction;
    }

    // Exponent: a letter with optional sign and digits, or a sign and digits.
    Exponent exponent;
    if (p < end && (is_exponent_letter(*p) || *p == '+' || *p == '-')) p = read_exponent(p, end, exponent);
    if (p != end) return {0.0f, ReadStatus::conversion};  // characters left after the number
    return scaled_single(m, exponent, negative);
}

std::size_t quick_with_exponent(const char* text, const char* p, const char* end, std::uint64_t digits,
                                std::int64_t digit_count, std::int64_t after_point, bool negative,
                                float& value) {
    // A sign wants a digit after it (the reader's validation is not made on
    // this way); an exponent of more than five digits is left to
    // text_to_single, so that none here counts as long.
    Exponent exponent;
    p = read_exponent(p, end, exponent);
    if (exponent.sign_without_digit || exponent.digits > kQuickExponentDigits) return 0;
    const auto length = static_cast<std::size_t>(p - text);
    // The usual exponent token, zero among them: its digits, leading zeros
    // included, bound the significant ones.
    const std::int64_t e = exponent.value - after_point;
    if (in_plain_range(e, digit_count)) {
        value = plain_single(digits, e, negative);
        return length;
    }
    // At most 18 digits: the integer holds them all, its leading zeros adding
    // nothing, as the mantissa's leading part.
    Mantissa m;
    m.leading = digits;
    m.significant = digits == 0 ? 0 : decimal_length(digits);
    m.after_point = after_point;
    const SingleConversion converted = scaled_single(m, exponent, negative);
    if (converted.status != ReadStatus::ok) return 0;  // out of range: text_to_single says so
    value = converted.value;
    return length;
}

std::size_t quick_text_to_single(const char* text, const char* end, float& value) {
    return quick_text_to_single(text, end, end, value);
}

}  // namespace records
