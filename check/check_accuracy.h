// How right a run's result is. The run evaluates the polynomial in single
// precision; the check evaluates the same polynomial, through the same
// stored points, by a method of its own that is accurate far beyond single
// precision, and counts the digits the run's value shares with it.
//
// The method: the Lagrange form with the weights kept apart,
//     p(x) = sum over i of Y(i) * W(i) * prod over j != i of (x - X(j)),
//     W(i) = 1 / prod over j != i of (X(i) - X(j)),
// in double-double arithmetic (a value is an unevaluated sum of two doubles,
// some 106 bits) with an exponent of its own, so that no product leaves the
// range however many points there are. Each difference is exact; every
// product and quotient of two double-double values is within 2^-100 of its
// exact value, relatively (the published bounds of these algorithms are
// 7 u^2 for a product and 15 u^2 for a quotient, u = 2^-53), and the sum is
// made with an addition whose error is within 3 u^2 of the partial sum. A
// term takes at most 2N such operations, the sum N additions; so
//     |computed - exact| <= (3N + 2) * 2^-100 * sum over i of |term i|,
// which is the bound `error_bound` reports. Where it is too wide to decide
// the digits or the value shown, the exact value decides
// (check/check_exact.h): no verdict is a guess.
#pragma once

#include <cstdint>

#include "program/run_facts.h"
#include "records/render.h"

namespace program {

// A double-double value with an exponent apart: (hi + lo) * 2^exponent, with
// |hi| in [0.5, 1) or hi and lo both zero.
struct WideValue {
    double hi = 0.0;
    double lo = 0.0;
    std::int64_t exponent = 0;
};

struct AccurateValue {
    WideValue value;
    WideValue error_bound;  // the bound above, never below the true error
    bool defined = true;    // false when two data abscissae are equal
};

// Work done once for the data points: the weights W(i).
struct AccurateWeights {
    WideValue weight[kCapacity];
    std::int32_t count = 0;
    bool defined = true;  // false when two data abscissae are equal
};

AccurateWeights accurate_weights(const float* X, std::int32_t N);

// The polynomial through (X(i), Y(i)), i = 1..N, at `x`.
AccurateValue accurate_value(const float* X, const float* Y, const AccurateWeights& weights, float x);

// The nearest single-precision value (infinite beyond its range).
float nearest_single(const WideValue& value);
// The nearest double (infinite beyond its range, zero below it).
double nearest_double(const WideValue& value);

// How many significant digits of `run` are right against the accurate value,
// from 0 (the sign or the order of magnitude wrong) to 7 (all a single
// keeps), as far as its bound decides them.
struct DigitsJudgement {
    int digits = 7;
    // Whether the count holds at both ends of the bound; when false,
    // `digits` is the likely count only, and the exact value decides.
    bool decided = true;
};

// Digits for a relative error: the largest d <= 7 with error < 10^-d.
int digits_for_relative_error(double relative_error);

DigitsJudgement judge_digits(float run, const AccurateValue& accurate);

// The digits of `run` at x, decided: by the bound where it can, else from
// the polynomial's exact value (check/check_exact.h). The points are those
// the weights were made from.
int result_digits(const float* X, const float* Y, const AccurateWeights& weights,
                  const AccurateValue& accurate, float x, float run);

// The polynomial's value at x, its decimal digits enough for the free-format
// field rounded from them to be the exact value's rounding: the accurate
// value's own when every value within its bound rounds alike, else the exact
// value's.
records::DecimalReal polynomial_value(const float* X, const float* Y, const AccurateWeights& weights,
                                      const AccurateValue& accurate, float x);

inline constexpr int kDigitsWanted = 3;

}  // namespace program
