// Free-format input: records, the end-of-file test and read statements.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/unit.h"

namespace records {

// Read statuses: 0 success, -1 end of file, positive: the diagnostic number
// the condition would raise without a read status (22, 39, 59, 64).
inline constexpr std::int32_t kReadOk = 0;
inline constexpr std::int32_t kReadEndOfFile = -1;

// One free-format read statement. Lives from free_read_begin to the statement's
// end. (Its fields are the reader's business.)
struct FreeReadStatement;

// Delivers the unit's next record into its input state.
std::int32_t next_input_record(frame::Unit& unit);

// True when the unit holds no byte beyond the terminator of the last record
// delivered. Reads nothing and moves nothing. Diagnostic 606 on an
// unconnected unit, 587 on a terminal.
bool eof_test(std::int32_t unit_number);

// Begins a read statement on a connected unit. With `status_requested` false,
// a failure goes to report_io_error instead of being returned.
std::int32_t free_read_begin(FreeReadStatement& statement, std::int32_t unit_number,
                             bool status_requested = true);

// Reads the next value into one single-precision variable; `last` marks the
// statement's last variable.
std::int32_t free_read_item(FreeReadStatement& statement, float& variable, bool last);

}  // namespace records
