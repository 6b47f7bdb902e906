/*
 * Forwards one read with the last flag fixed at true, so callers cannot vary it.
 */
#include "program/input_read.h"

namespace program {

records::ReadStatus read_input_values(records::FreeReadStatement& statement, std::int32_t unit,
                                      float* const* variables, int count) {
    return records::free_read_values(statement, unit, variables, count, true);
}

}  // namespace program
