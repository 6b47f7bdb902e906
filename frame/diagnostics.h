// Numbered run-time diagnostics: the only way a failure is reported.
#pragma once

#include <cstdint>

namespace frame {

struct Unit;

// Severity in bits 31-30 (0 none, 1 info, 2 error, 3 severe), message number
// in bits 15-0.
using DiagnosticCode = std::uint32_t;

constexpr DiagnosticCode severe(std::uint16_t number) { return 0xC0000000u | number; }
constexpr DiagnosticCode error(std::uint16_t number) { return 0x80000000u | number; }
constexpr std::uint16_t message_number(DiagnosticCode code) { return code & 0xFFFFu; }
constexpr unsigned severity(DiagnosticCode code) { return code >> 30; }

namespace diag {
inline constexpr DiagnosticCode success = 0;
inline constexpr DiagnosticCode permission_denied = severe(9);
inline constexpr DiagnosticCode cannot_overwrite = severe(10);
inline constexpr DiagnosticCode input_record_too_long = severe(22);
inline constexpr DiagnosticCode end_of_file_during_read = severe(24);
inline constexpr DiagnosticCode close_error = severe(28);
inline constexpr DiagnosticCode file_not_found = severe(29);
inline constexpr DiagnosticCode open_failure = severe(30);
inline constexpr DiagnosticCode write_error = severe(38);
inline constexpr DiagnosticCode read_error = severe(39);
inline constexpr DiagnosticCode insufficient_memory = severe(41);
inline constexpr DiagnosticCode no_such_device = severe(42);
inline constexpr DiagnosticCode file_name_error = severe(43);
inline constexpr DiagnosticCode syntax_error = severe(59);
inline constexpr DiagnosticCode output_conversion = severe(63);
inline constexpr DiagnosticCode input_conversion = severe(64);
inline constexpr DiagnosticCode record_overflow = severe(66);
inline constexpr DiagnosticCode needs_seek = severe(120);
inline constexpr DiagnosticCode array_bounds = severe(161);
inline constexpr DiagnosticCode console_abort = error(200);
inline constexpr DiagnosticCode fdiv_flaw = severe(201);
inline constexpr DiagnosticCode eof_on_terminal = severe(587);
inline constexpr DiagnosticCode unknown_unit = severe(606);
}  // namespace diag

// One value for a template placeholder: a number (%d %i %ld %lx %8.8x) or a
// NUL-terminated text (%s).
struct Insert {
    bool is_text = false;
    std::int64_t number = 0;
    const char* text = nullptr;
};
constexpr Insert number_insert(std::int64_t n) { return Insert{false, n, nullptr}; }
constexpr Insert text_insert(const char* t) { return Insert{true, 0, t}; }

// Prints the diagnostic and returns, for severities 0 to 2. A severe code is
// handed to issue_severe and does not come back; a caller that knows its code
// is severe calls issue_severe itself, so that the compiler knows it too.
void issue_diagnostic(DiagnosticCode code, const Insert* inserts = nullptr, int count = 0);

// The fatal path: prints the diagnostic and its traceback, runs the exit
// handler and ends the process with the code as its status.
[[noreturn]] void issue_severe(DiagnosticCode code, const Insert* inserts = nullptr, int count = 0);

// A line for people, added on the error stream after a severe diagnostic or
// the program's own stop when that stream is a terminal, and never when it is
// not, so that what a script reads stays as it was. `applies` says for which
// diagnostic numbers (or stop statuses) it is given.
void set_terminal_hint(const char* line, bool (*applies)(std::uint32_t number));
void give_terminal_hint(std::uint32_t number);

// A failed operation on a unit whose statement carries no read status: the
// system text line (when the unit holds a platform error number), release of
// the unit when connecting, then the diagnostic with the unit's number and
// name. Every such failure is severe: the process ends.
[[noreturn]] void report_io_error(DiagnosticCode code, Unit& unit, bool connecting);

}  // namespace frame
