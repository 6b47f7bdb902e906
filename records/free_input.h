// Free-format input: records, the end-of-file test and read statements.
#pragma once

#include <cstdint>

#include "frame/unit.h"
#include "records/input_scan.h"
#include "records/read_status.h"

namespace records {

// The unit's current record as the last statement left it, discarded rest
// included; valid until the next statement on the unit.
struct RecordInView {
    const char* bytes = nullptr;
    std::size_t length = 0;
    std::int64_t number = 0;  // 1-based; 0 before the first record
};
RecordInView current_record(const frame::Unit& unit);

// Delivers the unit's next record into its input state.
ReadStatus next_input_record(frame::Unit& unit);

// True when the unit holds no byte beyond the terminator of the last record
// delivered. Reads nothing and moves nothing. Diagnostic 606 on an
// unconnected unit, 587 on a terminal.
bool eof_test(std::int32_t unit_number);

// Begins a read statement on a connected unit. With `status_requested` false,
// a failure goes to report_io_error instead of being returned.
ReadStatus free_read_begin(FreeReadStatement& statement, std::int32_t unit_number,
                           bool status_requested = true);

// Reads the next value into one single-precision variable; `last` marks the
// statement's last variable.
ReadStatus free_read_item(FreeReadStatement& statement, float& variable, bool last);

// free_read_item for each of the `count` variables in turn, the last one
// marked; no variable is read after the first status other than ok.
ReadStatus free_read_items(FreeReadStatement& statement, float* const* variables, int count);

// free_read_begin, then free_read_items, as one call.
ReadStatus free_read_values(FreeReadStatement& statement, std::int32_t unit_number, float* const* variables,
                            int count, bool status_requested = true);

}  // namespace records
