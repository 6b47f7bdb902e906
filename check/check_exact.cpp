#include "check/check_exact.h"

#include <cstring>
#include <exception>

#include "check/exact_integer.h"
#include "frame/compiler.h"
#include "frame/diagnostics.h"

namespace program {

namespace {

// A single or a double as m * 2^e with m an odd integer (0 for zero).
struct Dyadic {
    std::int64_t mantissa = 0;
    int exponent = 0;
};

Dyadic dyadic_of(std::int64_t mantissa, int exponent) {
    if (mantissa == 0) return {};
    while ((mantissa & 1) == 0) {
        mantissa /= 2;
        ++exponent;
    }
    return {mantissa, exponent};
}

Dyadic dyadic(float f) {
    const std::uint32_t bits = frame::bit_cast<std::uint32_t>(f);
    const int biased = static_cast<int>((bits >> 23) & 0xFF);
    const std::int64_t fraction = bits & 0x7FFFFF;
    const std::int64_t magnitude = biased != 0 ? fraction | 0x800000 : fraction;
    return dyadic_of((bits >> 31) != 0 ? -magnitude : magnitude, (biased != 0 ? biased : 1) - 150);
}

Dyadic dyadic(double d) {
    const std::uint64_t bits = frame::bit_cast<std::uint64_t>(d);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const auto fraction = static_cast<std::int64_t>(bits & 0xFFFFFFFFFFFFFu);
    const std::int64_t magnitude = biased != 0 ? fraction | (std::int64_t{1} << 52) : fraction;
    return dyadic_of((bits >> 63) != 0 ? -magnitude : magnitude, (biased != 0 ? biased : 1) - 1075);
}

// m * 2^(e - base), for e >= base or m = 0.
ExactInteger scaled(const Dyadic& d, int base) {
    if (d.mantissa == 0) return 0;  // 0 has no exponent to compare with base
    ExactInteger n = d.mantissa;
    return n << static_cast<unsigned>(d.exponent - base);
}

// The lowest exponent among the values that are not 0; `fallback` when none is.
int lowest_exponent(const float* values, std::int32_t count, int fallback) {
    bool any = false;
    int lowest = fallback;
    for (std::int32_t i = 0; i < count; ++i) {
        if (values[i] == 0.0f) continue;
        const int e = dyadic(values[i]).exponent;
        if (!any || e < lowest) lowest = e;
        any = true;
    }
    return lowest;
}

// The polynomial's value, 2^two * numerator / denominator, the denominator > 0.
struct ExactValue {
    ExactInteger numerator;
    ExactInteger denominator = 1;
    int two = 0;
};

// What the data set alone decides: X(j) * 2^-x_base, and y(i) L / D(i) with
// y(i) = Y(i) * 2^-y_base.
struct ExactData {
    float X[kCapacity] = {};
    float Y[kCapacity] = {};
    std::int32_t N = -1;
    int x_base = 0;
    int y_base = 0;
    ExactInteger scaled_X[kCapacity];
    ExactInteger weighted_Y[kCapacity];
    ExactInteger L;
};

// The data set last asked about, and its last abscissa's value: the digits
// and the printed value of one result ask for the same one.
ExactData g_data;
ExactValue g_value;
float g_value_at = 0.0f;
bool g_value_known = false;

bool same_data(const float* X, const float* Y, std::int32_t N) {
    const auto bytes = static_cast<std::size_t>(N) * sizeof(float);
    return g_data.N == N && std::memcmp(g_data.X, X, bytes) == 0 && std::memcmp(g_data.Y, Y, bytes) == 0;
}

// quotient = floor(x / d), remainder = x - quotient * d, for x >= 0 and
// d > 0 far shorter than x. The library's long division subtracts along
// the whole dividend for each limb of the quotient; taken a piece of d's
// length at a time, each step divides a number twice as long as d.
void divide_by_short(const ExactInteger& x, const ExactInteger& d, ExactInteger& quotient,
                     ExactInteger& remainder) {
    quotient = 0;
    remainder = 0;
    if (x.is_zero()) return;
    // Sums and differences in place of the bitwise operations (the pieces'
    // bits never overlap): the module holds no code for those.
    const unsigned piece = msb(d) + 1 > 64 ? msb(d) + 1 : 64;
    ExactInteger digit;
    for (unsigned k = (msb(x) + 1 + piece - 1) / piece; k-- > 0;) {
        const ExactInteger upper = x >> ((k + 1) * piece);
        remainder = (remainder << piece) + ((x >> (k * piece)) - (upper << piece));
        divide_qr(remainder, d, digit, remainder);
        quotient = (quotient << piece) + digit;
    }
}

// Euclid's, on numbers of D's size: the library's own gcd would be more
// code in the module for no gain at this size.
ExactInteger common_divisor(ExactInteger a, ExactInteger b) {
    while (!b.is_zero()) {
        ExactInteger rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

ExactInteger quotient_by_short(const ExactInteger& x, const ExactInteger& d) {
    ExactInteger quotient;
    ExactInteger remainder;
    divide_by_short(abs(x), abs(d), quotient, remainder);
    return (x < 0) != (d < 0) ? ExactInteger(-quotient) : quotient;
}

ExactInteger remainder_by_short(const ExactInteger& x, const ExactInteger& d) {
    ExactInteger quotient;
    ExactInteger remainder;
    divide_by_short(x, d, quotient, remainder);
    return remainder;
}

void prepare(const float* X, const float* Y, std::int32_t N) {
    if (same_data(X, Y, N)) return;
    g_value_known = false;
    g_data.N = N;
    std::memcpy(g_data.X, X, static_cast<std::size_t>(N) * sizeof(float));
    std::memcpy(g_data.Y, Y, static_cast<std::size_t>(N) * sizeof(float));
    g_data.x_base = lowest_exponent(X, N, 0);
    g_data.y_base = lowest_exponent(Y, N, 0);
    for (std::int32_t i = 0; i < N; ++i) g_data.scaled_X[i] = scaled(dyadic(X[i]), g_data.x_base);
    // D(i), then L; each y(i) L / D(i) is exact.
    ExactInteger D[kCapacity];
    g_data.L = 1;
    for (std::int32_t i = 0; i < N; ++i) {
        D[i] = 1;
        for (std::int32_t j = 0; j < N; ++j) {
            if (j != i) D[i] *= g_data.scaled_X[i] - g_data.scaled_X[j];
        }
        const ExactInteger magnitude = abs(D[i]);
        // The remainder first: a gcd of two numbers of D's size, not of L's.
        g_data.L =
            quotient_by_short(g_data.L, common_divisor(magnitude, remainder_by_short(g_data.L, magnitude))) *
            magnitude;
    }
    for (std::int32_t i = 0; i < N; ++i) {
        g_data.weighted_Y[i] = scaled(dyadic(Y[i]), g_data.y_base) * quotient_by_short(g_data.L, D[i]);
    }
}

// The value at x of the data set prepared.
const ExactValue& value_at(float x) {
    if (g_value_known && frame::bit_cast<std::uint32_t>(g_value_at) == frame::bit_cast<std::uint32_t>(x))
        return g_value;
    g_value_at = x;
    g_value_known = true;
    const std::int32_t N = g_data.N;
    g_value.denominator = 1;
    for (std::int32_t k = 0; k < N; ++k) {
        if (g_data.X[k] != x) continue;
        // At a data point the polynomial is its ordinate.
        const Dyadic y = dyadic(g_data.Y[k]);
        g_value.numerator = y.mantissa;
        g_value.two = y.exponent;
        return g_value;
    }
    // x may have a finer last place than the points: the scale of x - X(j)
    // is then 2^base, and each of the N - 1 ratios of a term gains
    // 2^(base - x_base).
    const int base = x == 0.0f || dyadic(x).exponent > g_data.x_base ? g_data.x_base : dyadic(x).exponent;
    const auto shift = static_cast<unsigned>(g_data.x_base - base);
    const ExactInteger scaled_x = x == 0.0f ? ExactInteger(0) : scaled(dyadic(x), base);
    // Horner's scheme over the terms: after term k,
    //     sum = sum over i <= k of y(i) L / D(i) * prod over j <= k, j != i, of (x - X(j)),
    // and `before` = prod over j < k of (x - X(j)); each weight then meets
    // the product of the differences before it only.
    ExactInteger before = 1;
    ExactInteger sum = 0;
    for (std::int32_t k = 0; k < N; ++k) {
        const ExactInteger difference = scaled_x - (g_data.scaled_X[k] << shift);
        sum *= difference;
        if (!g_data.weighted_Y[k].is_zero()) sum += g_data.weighted_Y[k] * before;
        before *= difference;
    }
    g_value.numerator = sum;
    g_value.denominator = g_data.L;
    g_value.two = g_data.y_base + (N - 1) * (base - g_data.x_base);
    return g_value;
}

// 10^n by squaring, with the multiplication the sums use already.
ExactInteger power_of_ten(int n) {
    ExactInteger power = 1;
    ExactInteger square = 10;
    for (auto k = static_cast<unsigned>(n); k != 0; k /= 2) {
        if (k % 2 == 1) power *= square;
        if (k > 1) square *= square;
    }
    return power;
}

// The decimal digits of 2^two * numerator / denominator (numerator not 0,
// denominator > 0): the first kDecimalRealDigits, cut, and whether any
// digit after them is not 0.
records::DecimalReal decimal_digits_of(const ExactInteger& numerator, const ExactInteger& denominator,
                                       int two) {
    ExactInteger top = abs(numerator);
    ExactInteger bottom = denominator;
    if (two >= 0) top <<= static_cast<unsigned>(two);
    if (two < 0) bottom <<= static_cast<unsigned>(-two);
    constexpr int kDigits = records::kDecimalRealDigits;
    // 2^(bits - 1) <= top / bottom < 2^(bits + 1): the exponent x with
    // 10^(x-1) <= value < 10^x is near bits * log10(2); the loop settles it.
    const long bits = static_cast<long>(msb(top)) - static_cast<long>(msb(bottom));
    int x = static_cast<int>(bits * 30103 / 100000);
    ExactInteger quotient;
    ExactInteger remainder;
    const ExactInteger lowest = power_of_ten(kDigits - 1);
    const ExactInteger highest = lowest * 10;
    for (;;) {
        // quotient = floor(value * 10^(kDigits - x))
        const int scale = kDigits - x;
        const ExactInteger a = scale >= 0 ? top * power_of_ten(scale) : top;
        const ExactInteger b = scale >= 0 ? bottom : bottom * power_of_ten(-scale);
        divide_qr(a, b, quotient, remainder);
        if (quotient >= highest) {
            ++x;
        } else if (quotient < lowest) {
            --x;
        } else {
            break;
        }
    }
    // Below 10^17: a machine word.
    return records::decimal_real(numerator < 0, static_cast<std::uint64_t>(quotient), x,
                                 !remainder.is_zero());
}

// The largest d <= 7 with error * 10^d < value, 0 when none: the digits
// of a result whose error and value, both scaled alike, are integers.
int digits_for(const ExactInteger& error, const ExactInteger& value) {
    for (int d = 7; d >= 1; --d) {
        if (error * power_of_ten(d) < value) return d;
    }
    return 0;
}

}  // namespace

void exact_memory_exhausted() { frame::issue_severe(frame::diag::insufficient_memory); }

int exact_digits(const float* X, const float* Y, std::int32_t N, float x, float run) {
    prepare(X, Y, N);
    const ExactValue& p = value_at(x);
    if (p.numerator.is_zero()) return run == 0.0f ? 7 : 0;
    // |run - p| < 10^-d |p|, both sides times the denominator and a power
    // of two that makes them integers.
    const Dyadic r = dyadic(run);
    const int low = r.mantissa != 0 && r.exponent < p.two ? r.exponent : p.two;
    const ExactInteger run_part = scaled(r, r.mantissa != 0 ? low : r.exponent) * p.denominator;
    const ExactInteger value_part = p.numerator << static_cast<unsigned>(p.two - low);
    return digits_for(abs(run_part - value_part), abs(value_part));
}

records::DecimalReal exact_value_digits(const float* X, const float* Y, std::int32_t N, float x) {
    prepare(X, Y, N);
    const ExactValue& p = value_at(x);
    if (p.numerator.is_zero()) return {};
    return decimal_digits_of(p.numerator, p.denominator, p.two);
}

records::DecimalReal wide_value_digits(const WideValue& value) {
    const Dyadic hi = dyadic(value.hi);
    const Dyadic lo = dyadic(value.lo);
    if (hi.mantissa == 0) return {};  // lo is 0 too
    const int low = lo.mantissa != 0 && lo.exponent < hi.exponent ? lo.exponent : hi.exponent;
    ExactInteger sum = scaled(hi, low);
    if (lo.mantissa != 0) sum += scaled(lo, low);
    if (sum.is_zero()) return {};
    return decimal_digits_of(sum, ExactInteger(1), low + static_cast<int>(value.exponent));
}

}  // namespace program

void program::exact_arithmetic_refused() { frame::issue_severe(frame::diag::other_exception); }

// Boost's own throw, for any part of it that calls it rather than its macro.
namespace boost {
void throw_exception(const std::exception&) { program::exact_arithmetic_refused(); }
void throw_exception(const std::exception&, const boost::source_location&) {
    program::exact_arithmetic_refused();
}
}  // namespace boost
