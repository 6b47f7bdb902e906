// The run log: one run record appended to KORVANTE.LOG for every run that
// gets past reading.
#pragma once

#include <cstdint>

namespace program {

// The bytes append_run_record writes for N data points and NI abscissae:
// every field of its records has a fixed width.
std::int64_t run_record_bytes(std::int32_t N, std::int32_t NI);

// Header, data points, interpolated points, and a single-blank record that
// closes the run record. Every failure is a diagnostic that ends the run.
void append_run_record(const float* X, const float* Y, std::int32_t N, const float* XI, const float* YI,
                       std::int32_t NI);

}  // namespace program
