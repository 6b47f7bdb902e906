// korvante --check: reads DATA.DAT and NODI.DAT exactly as a run reads them
// and says, in messages that point at file, line and column, what a run would
// make of them. It only reads: it takes no lock a run could trip over and
// writes no file, so it is safe beside a run and before one.
#pragma once

#include <cstdint>
#include <string_view>

#include "frame/exit_status.h"

namespace program {

// What a run would do with one input file.
enum class InputForecast : unsigned char {
    read,            // every record read: the run goes on
    rejected,        // a read fails: the read-error stop, status 1
    too_many,        // a 101st read would begin: the bounds fault, status 161
    cannot_connect,  // a connection diagnostic (29 for a missing file)
    out_of_memory,   // a line too long for the memory: diagnostic 41
};

struct InputCheck {
    InputForecast forecast = InputForecast::read;
    std::int32_t values_read = 0;      // points or abscissae a run reads before it stops
    std::int64_t line = 0;             // where the failing read began (rejected, too_many, out_of_memory)
    std::uint32_t run_diagnostic = 0;  // the connection's diagnostic (cannot_connect)
};

// The texts are the check's own, in storage of fixed size that the next check
// writes over: the check allocates nothing, so that the program holds no code
// for an allocation that fails.
struct CheckOutcome {
    InputCheck data;
    InputCheck abscissae;
    std::string_view messages;  // for standard error, one line each
    std::string_view summary;   // for standard output: a line per file, then the run's fate
    std::string_view fate;      // that last line: what a run would do
    frame::ExitStatus exit_status = frame::exit_status::success;  // rejected_input unless a run reads both
};

// Reads the two input files of `directory` (empty: the current directory),
// each up to its first error, as a run would.
CheckOutcome check_input_files(std::string_view directory);

// korvante --check in the current directory: prints the outcome and returns
// its exit status.
frame::ExitStatus run_check_mode();

}  // namespace program
