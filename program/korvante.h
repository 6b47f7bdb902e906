// The interpolation program.
#pragma once

#include <cstdint>

// Value at XX of the polynomial through the N points (X(i), Y(i)), in nodal
// product form: the readable reference loop, every operation in double on
// operands widened from single, rounded to single at each of the three stores.
float KORVANTE(const float* X, const float* Y, std::int32_t N, float XX);

// YI(k) = KORVANTE(X, Y, N, XI(k)) for k = 1..NI, bit for bit, computed fast.
void evaluate_all(const float* X, const float* Y, std::int32_t N, const float* XI, float* YI,
                  std::int32_t NI);

void INTERPOLAZIONE(const float* X, const float* Y, std::int32_t N, const float* XI, float* YI,
                    std::int32_t NI);

void KORVANTE_MAIN();
