#include "program/korvante.h"

void evaluate_all(const float* X, const float* Y, std::int32_t N, const float* XI, float* YI,
                  std::int32_t NI) {
    for (std::int32_t k = 0; k < NI; ++k) YI[k] = KORVANTE(X, Y, N, XI[k]);
}
