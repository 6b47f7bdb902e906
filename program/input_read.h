// One read statement of a run on an input file: the statement the main
// program makes for each data point or abscissa, and the check makes in its
// place, so that both decide alike.
#pragma once

#include <cstdint>

#include "records/free_input.h"

namespace program {

// free_read_begin, then free_read_items for the `count` variables, with
// a read status; after the first status other than ok no further variable is
// transferred. `statement` keeps what the reader saw, for the check.
records::ReadStatus read_input_values(records::FreeReadStatement& statement, std::int32_t unit,
                                      float* const* variables, int count);

}  // namespace program
