// How a read statement, or one step of it, ended. Every part of the input
// side speaks this one type, from the record splitter up to the program.
#pragma once

#include <cstdint>

namespace records {

// A positive status is the number of the diagnostic the same condition raises
// when the statement asks for no status, so the number a caller sees is the
// one the diagnostic would have shown.
enum class ReadStatus : std::int32_t {
    ok = 0,
    end_of_file = -1,
    no_memory = 41,    // the input buffer cannot be had or grow to hold the record
    read_failed = 39,  // the platform refused the read
    syntax = 59,
    conversion = 64,
    unknown_unit = 606,
};

// The status as the plain number a read status has always been.
constexpr std::int32_t status_number(ReadStatus status) { return static_cast<std::int32_t>(status); }

}  // namespace records
