// The fast evaluation: KORVANTE at every abscissa, with the work that
// depends on the data points alone done once. It runs by one of several
// paths; every path gives the reference loop's results bit for bit, they
// differ only in how many abscissae share one vector register. Tests force
// each path in turn.
#pragma once

#include <cstdint>

// YI(k) = KORVANTE(X, Y, N, XI(k)) for k = 1..NI, bit for bit, computed fast.
void evaluate_all(const float* X, const float* Y, std::int32_t N, const float* XI, float* YI,
                  std::int32_t NI);

enum class EvaluationPath : std::int32_t {
    scalar = 0,  // portable C++, one abscissa at a time
    sse2 = 1,    // two abscissae per 128-bit register (every x86-64 processor)
    avx = 2,     // four abscissae per 256-bit register, chosen at run time
};

inline constexpr std::int32_t kEvaluationPathCount = 3;

// True when this build holds the path and this processor can run it.
bool evaluation_path_available(EvaluationPath path);

// The path evaluate_all takes on this processor: the widest available.
EvaluationPath evaluation_path_chosen();

// evaluate_all through the given path. Returns false, touching nothing, when
// the path is not available.
bool evaluate_all_on(EvaluationPath path, const float* X, const float* Y, std::int32_t N, const float* XI,
                     float* YI, std::int32_t NI);
