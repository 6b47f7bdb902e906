// The statement logic of free-format reads over a unit's input state: finding
// values in the records, separators, repeat counts, and storing each value.
// Reads no unit itself; free_input.cpp ties statements to units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "frame/unit.h"
#include "records/input_records.h"
#include "records/read_status.h"

namespace records {

inline constexpr std::size_t kQuotedCapacity = 2050;  // at most 2049 characters

// What the reader found wrong when a statement failed, finer than its status:
// the status is what a run acts on, the fault is what a person can fix.
enum class ReadFault : std::uint8_t {
    none,
    end_of_input,             // no record left while a value is still wanted
    end_of_file_mark,         // a record holding only byte 26
    end_inside_string,        // the file ends inside a quoted string (placed at its opening quote)
    not_a_number,             // a byte, sign, point or exponent letter no number may hold
    repeat_without_count,     // an asterisk first in a value
    repeat_of_repeat,         // a repeated value that is itself a repeat
    repeat_in_pair,           // a repeat count inside a parenthesised pair
    bad_repeat_count,         // the text before an asterisk is no 32-bit whole number
    unexpected_parenthesis,   // a closing one where a value is sought, or a second opening one
    pair_needs_number,        // a pair whose first element is not a number
    malformed_pair,           // what follows a pair's first number
    string_too_long,          // a quoted string of more than 2049 characters
    quoted_string,            // a quoted string where a number is wanted
    out_of_range,             // beyond the largest single-precision value
    characters_after_number,  // a second exponent, a point after the exponent
    no_memory,                // the input buffer cannot be had or grow for the record
    read_failure,             // the platform refused a read
};

inline constexpr std::size_t kPlaceTextLimit = 40;

// Where a statement failed or stopped, as the reader saw it, for messages
// that point into the file. Filled when the statement ends; the statement
// itself never reads it.
struct ReadPlace {
    ReadFault fault = ReadFault::none;
    std::int64_t record = 0;          // number of the record holding the offending text
    std::size_t column = 0;           // 1-based byte column of its first byte; 0 where none applies
    char text[kPlaceTextLimit] = {};  // its first bytes
    std::size_t text_length = 0;
    // After a statement that succeeded: the 1-based column of the current
    // record from which its rest was discarded.
    std::size_t rest_column = 0;
    // The first logical value the statement stored as a number (T as -1, F
    // as 0): its record, column and length; record 0 when there was none.
    std::int64_t logical_record = 0;
    std::size_t logical_column = 0;
    std::size_t logical_length = 0;
};

// One free-format read statement. Lives from its start to the statement's
// end. (Its fields are the reader's business.)
struct FreeReadStatement {
    frame::Unit* unit = nullptr;  // held by free_input.cpp; nullptr over a source of bytes alone
    InputState* input = nullptr;  // the unit's records
    ByteSource source;
    bool status_requested = true;
    bool active = false;

    // The value being read: where it stands in the current record, or the
    // quoted-string buffer.
    const char* token = nullptr;
    std::size_t token_length = 0;
    char quoted[kQuotedCapacity];       // written before it is read: no statement clears it
    std::uint32_t token_class = 0;      // marks, see input_scan.cpp
    std::int32_t repeat_count = 0;      // further uses of the repeated value
    ReadStatus error = ReadStatus::ok;  // the status the statement ended with

    // For the separator rules: whether a value was taken yet, and whether the
    // record holding the previous value ended in a comma once it was left.
    bool value_taken = false;
    bool previous_record_ends_in_comma = false;

    ReadPlace place;
};

// Starts a statement on the input: fetches its first record. A status other
// than ok ends the statement at once.
ReadStatus start_statement(FreeReadStatement& statement, InputState& input, const ByteSource& source);

// Reads the next value into the variable. The statement ends (active cleared)
// after its last variable or at the first status other than ok; after
// end_of_file the input's end-of-file flag is set.
ReadStatus read_next_value(FreeReadStatement& statement, float& variable, bool last);

// read_next_value for each of the `count` variables in turn, the last one
// ending the statement; no variable is read after the first status other
// than ok, which is returned.
ReadStatus read_next_values(FreeReadStatement& statement, float* const* variables, int count);

// A whole statement: start_statement, then read_next_values for the
// variables; the status of the first step that failed, or ok.
ReadStatus read_statement(FreeReadStatement& statement, InputState& input, const ByteSource& source,
                          float* const* variables, int count);

// A failed read may end the process while its statement is alive: on a
// platform that ends a run by going back to its caller, it must leave
// nothing to destroy.
static_assert(std::is_trivially_destructible_v<FreeReadStatement>);

}  // namespace records
