// The polynomial's value decided exactly, for the results whose digits or
// printed value the accurate value's bound leaves open. The stored points and
// the abscissa are single-precision numbers, binary fractions all: scaled by
// powers of two they are integers, and the polynomial's value at a stored
// abscissa is a ratio of integers that integer arithmetic finds without any
// rounding.
//
// With X, x scaled to integers and Y likewise,
//     p(x) = 2^t * S / L,   S = sum over i of y(i) * (L / D(i)) * A(i),
// D(i) the product of the (X(i) - X(j)), L the least common multiple of the
// |D(i)|, A(i) the product of the (x - X(j)), j != i. What does not depend on
// x (the scaled points, L and the y(i) L / D(i)) is kept for the data set
// last asked about, so that each further abscissa costs the sum alone.
#pragma once

#include <cstdint>

#include "check/check_accuracy.h"
#include "records/render.h"

namespace program {

// The correct digits of `run` against the polynomial through (X(i), Y(i)),
// i = 1..N, at x: the largest d <= 7 with |run - p| < 10^-d |p|, 0 when
// none; 7 for an exact zero the run gives as 0, 0 for any other result there.
// The abscissae are distinct.
int exact_digits(const float* X, const float* Y, std::int32_t N, float x, float run);

// The polynomial's value there as decimal digits, cut after the ones kept.
records::DecimalReal exact_value_digits(const float* X, const float* Y, std::int32_t N, float x);

// A double-double value's decimal digits, exactly (it is a binary fraction).
records::DecimalReal wide_value_digits(const WideValue& value);

}  // namespace program
