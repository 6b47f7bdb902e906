/*
 * Sums each ordinate times its product of (XX - X[j]) / (X[i] - X[j]) over the other points; N of
 * zero or less gives 0.
 */
#include "program/korvante.h"

float KORVANTE(const float* X, const float* Y, std::int32_t N, float XX) {
    float sum = 0.0f;
    for (std::int32_t i = 0; i < N; ++i) {
        float numerator = 1.0f;
        float denominator = 1.0f;
        for (std::int32_t j = 0; j < N; ++j) {
            if (j == i) continue;
            numerator = static_cast<float>((double(XX) - double(X[j])) * double(numerator));
            denominator = static_cast<float>((double(X[i]) - double(X[j])) * double(denominator));
        }
        // Multiplying before dividing fixes the rounding; reordering could change the last bits.
        sum = static_cast<float>(double(numerator) * double(Y[i]) / double(denominator) + double(sum));
    }
    return sum;
}
