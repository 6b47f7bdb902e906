/*
 * Fills YI before handing it to the log, so the two calls cannot be swapped.
 */
#include "program/interpolazione.h"

#include "program/korvante_fast.h"
#include "program/run_log.h"

void INTERPOLAZIONE(const float* X, const float* Y, std::int32_t N, const float* XI, float* YI,
                    std::int32_t NI) {
    evaluate_all(X, Y, N, XI, YI, NI);
    program::append_run_record(X, Y, N, XI, YI, NI);
}
