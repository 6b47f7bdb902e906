// The reference evaluation of the interpolating polynomial.
#pragma once

#include <cstdint>

// Value at XX of the polynomial through the N points (X(i), Y(i)), in nodal
// product form: the readable reference loop, every operation in double on
// operands widened from single, rounded to single at each of the three stores.
float KORVANTE(const float* X, const float* Y, std::int32_t N, float XX);
