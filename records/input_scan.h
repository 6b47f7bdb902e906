// The statement logic of free-format reads over a unit's input state: finding
// values in the records, separators, repeat counts, and storing each value.
// Knows nothing of units; free_input.cpp ties it to them.
#pragma once

#include <cstdint>

#include "records/free_input.h"
#include "records/input_records.h"

namespace records {

// Starts a statement on the input: fetches its first record. A nonzero status
// ends the statement at once.
std::int32_t start_statement(FreeReadStatement& statement, InputState& input, const ByteSource& source);

// Reads the next value into the variable. The statement ends (active cleared)
// after its last variable or at the first nonzero status; after -1 the input's
// end-of-file flag is set.
std::int32_t read_next_value(FreeReadStatement& statement, float& variable, bool last);

}  // namespace records
