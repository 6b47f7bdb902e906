// The results file: RESULTS.DAT replaced by one record per abscissa.
#pragma once

#include <cstdint>

namespace program {

// The bytes write_results writes for NI abscissae: each record two
// free-format reals of fixed width.
std::int64_t results_bytes(std::int32_t NI);

// XI(I) and YI(I) as two free-format real items per record, for I = 1..NI;
// with NI = 0 the file is left empty. Every failure is a diagnostic that
// ends the run.
void write_results(const float* XI, const float* YI, std::int32_t NI);

}  // namespace program
