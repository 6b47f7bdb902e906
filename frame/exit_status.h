// The exit statuses the project's programs choose, each named once: the
// program, its check, the plot tool and the frame end with these. A new
// status is one line here. (A severe diagnostic ends the process with its
// code, and a fault passed on with the platform's code: those statuses are
// numbers the frame is given, not chosen here.)
#pragma once

#include <cstdint>

namespace frame {

namespace exit_status {
// Each converts to the number the process ends with, as the frame's ways
// out of the process take it.
enum Status : std::uint8_t {
    success = 0,  // a run, --help, --version; the check: a run ends normally, nothing warned; a plot written
    rejected_input = 1,    // the program's read-error stop; the check: a run would not end normally
    usage = 2,             // an argument the program or a tool does not take; a directory -C cannot enter;
                           // korvante-log: the log cannot be read
    unusable_run = 1,      // the plot tool: no usable run in the directory, or the image not written
    not_repaired = 1,      // --fix: a file cannot be repaired safely or cannot be read; nothing written
    some_run_failed = 1,   // --each: a directory's run, check or fix did not end with 0
    records_skipped = 1,   // korvante-log: a partial or broken run record was skipped
    check_warnings = 3,    // the check: a run ends normally, with warnings
    check_unreported = 4,  // the check: its summary could not be written to standard output
};
}  // namespace exit_status

using ExitStatus = exit_status::Status;

}  // namespace frame
