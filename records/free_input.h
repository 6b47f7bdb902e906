// Free-format input: records, the end-of-file test and read statements.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/unit.h"
#include "records/input_records.h"

namespace records {

// Read statuses: 0 success, -1 end of file, positive: the diagnostic number
// the condition would raise without a read status (22, 39, 59, 64).
inline constexpr std::int32_t kReadOk = 0;
inline constexpr std::int32_t kReadEndOfFile = -1;

inline constexpr std::size_t kQuotedCapacity = 2050;  // at most 2049 characters

// One free-format read statement. Lives from free_read_begin to the statement's
// end. (Its fields are the reader's business.)
struct FreeReadStatement {
    frame::Unit* unit = nullptr;   // nullptr when reading from a source of bytes alone
    InputState* input = nullptr;   // the unit's records
    ByteSource source;
    bool status_requested = true;
    bool active = false;

    // The value being read: where it stands in the current record, or the
    // quoted-string buffer.
    const char* token = nullptr;
    std::size_t token_length = 0;
    char quoted[kQuotedCapacity] = {};
    std::uint32_t token_class = 0;  // marks, see input_scan.cpp
    std::int32_t repeat_count = 0;  // further uses of the repeated value
    std::int32_t error = 0;         // the status the statement ended with

    // For the separator rules: whether a value was taken yet, and whether the
    // record holding the previous value ended in a comma once it was left.
    bool value_taken = false;
    bool previous_record_ends_in_comma = false;
};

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
