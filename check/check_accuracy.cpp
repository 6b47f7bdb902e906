#include "check/check_accuracy.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "check/check_exact.h"

namespace program {

namespace {

// ---- Double-double steps, each exact or with the error named ---------------

struct Pair {
    double hi;
    double lo;
};

// hi + lo == a + b exactly.
Pair two_sum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// The same when |a| >= |b| or a is zero.
Pair fast_two_sum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// a = hi + lo with each half of 26 bits: the products of halves are exact.
// Only used on values below 1 in magnitude, where the split cannot overflow.
Pair split(double a) {
    constexpr double kSplitter = 134217729.0;  // 2^27 + 1
    const double c = kSplitter * a;
    const double hi = c - (c - a);
    return {hi, a - hi};
}

// hi + lo == a * b exactly, with no fused multiply-add to rely on.
Pair two_product(double a, double b) {
    const double p = a * b;
    const Pair x = split(a);
    const Pair y = split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

// The biased exponent field of a double.
int exponent_field(double d) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return static_cast<int>((bits >> 52) & 0x7FF);
}

// 2^e for e within the normal range, exactly. The library's frexp and ldexp
// took most of the check's time; the scalings here stay in the normal range.
double power_of_two(int e) {
    const std::uint64_t bits = static_cast<std::uint64_t>(e + 1023) << 52;
    double d = 0.0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// d * 2^e, exactly while the result is normal.
double scaled(double d, std::int64_t e) {
    if (e >= -1000 && e <= 1000) return d * power_of_two(static_cast<int>(e));
    return std::ldexp(d, static_cast<int>(e < -2000 ? -2000 : e > 2000 ? 2000 : e));
}

WideValue normalized(double hi, double lo, std::int64_t exponent) {
    const Pair sum = fast_two_sum(hi, lo);
    if (sum.hi == 0.0) return {};
    const int field = exponent_field(sum.hi);
    if (field == 0) {  // subnormal: never met from singles, kept exact all the same
        int shift = 0;
        const double mantissa = std::frexp(sum.hi, &shift);
        return {mantissa, std::ldexp(sum.lo, -shift), exponent + shift};
    }
    const int shift = field - 1022;  // hi * 2^-shift lies in [0.5, 1)
    return {sum.hi * power_of_two(-shift), sum.lo * power_of_two(-shift), exponent + shift};
}

bool is_zero(const WideValue& a) { return a.hi == 0.0; }

WideValue of_double(double d) {
    if (d == 0.0) return {};
    return normalized(d, 0.0, 0);
}

WideValue negated(WideValue a) {
    a.hi = -a.hi;
    a.lo = -a.lo;
    return a;
}

WideValue magnitude(const WideValue& a) { return a.hi < 0.0 ? negated(a) : a; }

// The product: relative error within 7 u^2.
WideValue times(const WideValue& a, const WideValue& b) {
    if (is_zero(a) || is_zero(b)) return {};
    Pair p = two_product(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return normalized(p.hi, p.lo, a.exponent + b.exponent);
}

// The quotient, b not zero: relative error within 15 u^2 + 56 u^3.
WideValue divided(const WideValue& a, const WideValue& b) {
    if (is_zero(a)) return {};
    const double th = a.hi / b.hi;
    // r = b * th, a double-double times a double.
    const Pair c = two_product(b.hi, th);
    const Pair r = fast_two_sum(c.hi, b.lo * th + c.lo);
    const double delta = (a.hi - r.hi) + (a.lo - r.lo);
    return normalized(th, delta / b.hi, a.exponent - b.exponent);
}

// The sum: relative error within 3 u^2 of the exact sum. A term more than
// 2^1100 below the other adds less than the bound's own rounding.
WideValue plus(WideValue a, WideValue b) {
    if (is_zero(a)) return b;
    if (is_zero(b)) return a;
    if (a.exponent < b.exponent) std::swap(a, b);
    const std::int64_t gap = a.exponent - b.exponent;
    if (gap > 1100) return a;
    const double bh = scaled(b.hi, -gap);
    const double bl = scaled(b.lo, -gap);
    const Pair s = two_sum(a.hi, bh);
    const Pair t = two_sum(a.lo, bl);
    const Pair v = fast_two_sum(s.hi, s.lo + t.hi);
    return normalized(v.hi, t.lo + v.lo, a.exponent);
}

WideValue minus(const WideValue& a, const WideValue& b) { return plus(a, negated(b)); }

// x - y for two singles, exactly.
WideValue difference(float x, float y) {
    const Pair d = two_sum(static_cast<double>(x), -static_cast<double>(y));
    if (d.hi == 0.0) return {};
    return normalized(d.hi, d.lo, 0);
}

WideValue one() { return of_double(1.0); }

// |a| / |b| as a double, infinite for b zero.
double ratio(const WideValue& a, const WideValue& b) {
    if (is_zero(a)) return 0.0;
    if (is_zero(b)) return std::numeric_limits<double>::infinity();
    const std::int64_t gap = a.exponent - b.exponent;
    if (gap > 1100) return std::numeric_limits<double>::infinity();
    if (gap < -1100) return 0.0;
    return scaled(std::fabs((a.hi + a.lo) / (b.hi + b.lo)), gap);
}

WideValue at_least_zero(const WideValue& a) { return a.hi < 0.0 ? WideValue{} : a; }

}  // namespace

AccurateWeights accurate_weights(const float* X, std::int32_t N) {
    AccurateWeights weights;
    weights.count = N;
    for (std::int32_t i = 0; i < N; ++i) {
        WideValue denominator = one();
        for (std::int32_t j = 0; j < N; ++j) {
            if (j == i) continue;
            const WideValue d = difference(X[i], X[j]);
            if (is_zero(d)) {
                weights.defined = false;
                return weights;
            }
            denominator = times(denominator, d);
        }
        weights.weight[i] = divided(one(), denominator);
    }
    return weights;
}

AccurateValue accurate_value(const float* X, const float* Y, const AccurateWeights& weights, float x) {
    AccurateValue result;
    if (!weights.defined) {
        result.defined = false;
        return result;
    }
    const std::int32_t N = weights.count;
    // after[i] = prod over j >= i of (x - X(j)); the products before i are
    // built as i goes up, so that each term takes N - 1 products, not N^2.
    WideValue after[kCapacity + 1];
    after[N] = one();
    for (std::int32_t j = N - 1; j >= 0; --j) after[j] = times(after[j + 1], difference(x, X[j]));
    WideValue before = one();
    WideValue sum;
    WideValue size;  // sum of |term i|
    for (std::int32_t i = 0; i < N; ++i) {
        const WideValue term = times(times(of_double(static_cast<double>(Y[i])), weights.weight[i]),
                                     times(before, after[i + 1]));
        sum = plus(sum, term);
        size = plus(size, magnitude(term));
        before = times(before, difference(x, X[i]));
    }
    result.value = sum;
    // (3N + 2) * 2^-100, exact as a double.
    result.error_bound = times(size, of_double(std::ldexp(static_cast<double>(3 * N + 2), -100)));
    return result;
}

double nearest_double(const WideValue& value) {
    if (is_zero(value)) return 0.0;
    if (value.exponent > 1100) return std::copysign(std::numeric_limits<double>::infinity(), value.hi);
    if (value.exponent < -1200) return std::copysign(0.0, value.hi);
    return scaled(value.hi + value.lo, value.exponent);
}

float nearest_single(const WideValue& value) { return static_cast<float>(nearest_double(value)); }

int digits_for_relative_error(double relative_error) {
    static constexpr double kPowers[] = {1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7};
    int digits = 0;
    for (const double power : kPowers) {
        if (!(relative_error < power)) break;
        ++digits;
    }
    return digits;
}

DigitsJudgement judge_digits(float run, const AccurateValue& accurate) {
    DigitsJudgement judgement;
    const WideValue& bound = accurate.error_bound;
    const WideValue size = magnitude(accurate.value);
    const WideValue error = magnitude(minus(of_double(static_cast<double>(run)), accurate.value));
    if (is_zero(bound)) {
        // No term: the value is exactly 0.
        judgement.digits = is_zero(error) ? 7 : 0;
        return judgement;
    }
    // The relative error at its least and at its most within the bound,
    // widened for the roundings of the ratio and of the powers of ten.
    constexpr double kSlack = 0x1p-48;
    const double least = ratio(at_least_zero(minus(error, bound)), plus(size, bound)) * (1.0 - kSlack);
    const double most = ratio(plus(error, bound), at_least_zero(minus(size, bound))) * (1.0 + kSlack);
    judgement.digits = digits_for_relative_error(least);
    judgement.decided = judgement.digits == digits_for_relative_error(most);
    return judgement;
}

int result_digits(const float* X, const float* Y, const AccurateWeights& weights,
                  const AccurateValue& accurate, float x, float run) {
    const DigitsJudgement judgement = judge_digits(run, accurate);
    if (judgement.decided) return judgement.digits;
    return exact_digits(X, Y, weights.count, x, run);
}

namespace {

bool same_text(const records::DecimalReal& a, const records::DecimalReal& b) {
    char shown_a[records::kDecimalFieldCapacity];
    char shown_b[records::kDecimalFieldCapacity];
    const int length = records::render_general_decimal(a, records::kFreeFormatReal, shown_a);
    return length == records::render_general_decimal(b, records::kFreeFormatReal, shown_b) &&
           std::memcmp(shown_a, shown_b, static_cast<std::size_t>(length)) == 0;
}

}  // namespace

records::DecimalReal polynomial_value(const float* X, const float* Y, const AccurateWeights& weights,
                                      const AccurateValue& accurate, float x) {
    const WideValue& value = accurate.value;
    if (is_zero(accurate.error_bound)) return wide_value_digits(value);
    // The ends of the bound, widened by more than their own roundings: the
    // exact value lies between them, and rounding is monotone, so where
    // both ends show alike the exact value shows so too.
    const WideValue margin = times(plus(magnitude(value), accurate.error_bound), of_double(0x1p-90));
    const WideValue reach = plus(accurate.error_bound, margin);
    const WideValue low = minus(value, reach);
    const WideValue high = plus(value, reach);
    if (!is_zero(low) && !is_zero(high) && (low.hi < 0.0) == (high.hi < 0.0)) {
        const records::DecimalReal shown = wide_value_digits(low);
        if (same_text(shown, wide_value_digits(high))) return shown;
    }
    return exact_value_digits(X, Y, weights.count, x);
}

}  // namespace program
