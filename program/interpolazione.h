// The interpolation pass: every interpolated value, then the run log.
#pragma once

#include <cstdint>

// YI(k) = KORVANTE(X, Y, N, XI(k)) for k = 1..NI, then the run record
// appended to the run log. Every value is computed before the log is touched.
void INTERPOLAZIONE(const float* X, const float* Y, std::int32_t N, const float* XI, float* YI,
                    std::int32_t NI);
