// korvante --check: reads DATA.DAT and NODI.DAT exactly as a run reads them,
// evaluates the results as a run does, and says, in messages that point at
// file, line and column, what a run would make of them and how far its
// results can be trusted. It only reads: it takes no lock a run could trip over and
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
    not_inspected,   // a FIFO or a device: what a run reads from it is not known
    out_of_memory,   // a line too long for the memory: diagnostic 41
    cannot_close,    // read to the end, then the close refused: diagnostic 28
};

struct InputCheck {
    InputForecast forecast = InputForecast::read;
    std::int32_t values_read = 0;      // points or abscissae a run reads before it stops
    std::int64_t line = 0;             // where the failing read began (rejected, too_many, out_of_memory)
    std::uint32_t run_diagnostic = 0;  // the connection's diagnostic (cannot_connect)
    std::int32_t further_errors = 0;   // errors after the first stop, which a run never reaches
    // Past a stop on an error: where the 101st read would begin, which a run
    // reaches once the errors before it are mended (0: it never would), and
    // how many errors those are.
    std::int64_t too_many_line = 0;
    std::int32_t errors_before_too_many = 0;
};

// What the results of a run would be, for a run that reads both files.
struct ResultsCheck {
    bool evaluated = false;
    std::int32_t count = 0;
    std::int32_t nan = 0;
    std::int32_t infinite = 0;
    std::int32_t few_digits = 0;     // finite, with fewer than 3 correct digits
    std::int32_t by_digits[8] = {};  // finite results by correct digits, 0 to 7
    std::int32_t extrapolated = 0;   // abscissae outside the data's range
};

// Whether a run could open its outputs; the diagnostic it would end with.
struct OutputsCheck {
    std::uint32_t run_diagnostic = 0;  // 0 when a run can open both
    const char* file = nullptr;        // the file that fails
    std::int32_t warnings = 0;         // writes whose fate cannot be known, or whose room is close
};

// The three cases a script tells apart by the check's exit status.
enum class CheckVerdict : unsigned char {
    clean,          // a run ends normally and nothing is warned: success, 0
    stops,          // a run would not end normally: rejected_input, 1
    with_warnings,  // a run ends normally, with warnings: check_warnings, 3
};

// The texts are the check's own, in storage of fixed size that the next check
// writes over: no text is allocated. Only the exact path's integers are
// (from malloc, check/exact_integer.h), and one that fails ends the run with
// the insufficient-memory diagnostic.
struct CheckOutcome {
    InputCheck data;
    InputCheck abscissae;
    ResultsCheck results;
    OutputsCheck outputs;
    std::int32_t warnings = 0;  // warnings on standard error, shown or not
    CheckVerdict verdict = CheckVerdict::clean;
    std::string_view messages;  // for standard error, one line each
    std::string_view summary;   // for standard output: a line per file, then the run's fate
    std::string_view fate;      // that last line: what a run would do
    frame::ExitStatus exit_status = frame::exit_status::success;  // by the verdict
};

// Reads the two input files of `directory` (empty: the current directory) as
// a run would, each to its end; evaluates the results as a run would and
// judges them; looks at the outputs a run would open. Writes nothing.
CheckOutcome check_input_files(std::string_view directory);

// korvante --check in the current directory: prints the outcome and returns
// its exit status.
frame::ExitStatus run_check_mode();

// How a note names the repair of a file korvante --fix repairs: the command,
// as korvante is run from a console, or the button of a page that offers the
// fix beside the check's messages.
enum class FixOffered : unsigned char {
    as_command,  // "run korvante --fix"
    as_button,   // "use the Fix button"
};
void offer_the_fix(FixOffered how);

}  // namespace program
