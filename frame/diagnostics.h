// Numbered run-time diagnostics: the only way a failure is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace frame {

struct Unit;

// What a diagnostic line with a severity, and a system text line, begin
// with: the word, a colon and a blank ("forrtl: severe (29): ..."). A line
// without a severity has the word alone ("forrtl (n): ..."). The modes that
// read a child's output find its diagnostic by the lead.
inline constexpr std::string_view kDiagnosticLead = "forrtl: ";
inline constexpr std::string_view kDiagnosticWord(kDiagnosticLead.data(), kDiagnosticLead.size() - 2);

// Severity in bits 31-30 (0 none, 1 info, 2 error, 3 severe), message number
// in bits 15-0.
using DiagnosticCode = std::uint32_t;

constexpr DiagnosticCode no_severity(std::uint16_t number) { return number; }
constexpr DiagnosticCode severe(std::uint16_t number) { return 0xC0000000u | number; }
constexpr DiagnosticCode error(std::uint16_t number) { return 0x80000000u | number; }
constexpr std::uint16_t message_number(DiagnosticCode code) { return code & 0xFFFFu; }
constexpr unsigned severity(DiagnosticCode code) { return code >> 30; }

// Every diagnostic this program can give, by name: X(name, severity, number)
// for each, in the catalogue's order. The name is the diagnostic everywhere
// it is raised; frame/catalogue.cpp holds the text of each name, and does not
// build while a name lacks its text or a text its name. A new diagnostic is a
// row here and its text there.
#define FRAME_DIAGNOSTICS(X)                 \
    X(success, no_severity, 0)               \
    X(permission_denied, severe, 9)          \
    X(cannot_overwrite, severe, 10)          \
    X(input_record_too_long, severe, 22)     \
    X(end_of_file_during_read, severe, 24)   \
    X(close_error, severe, 28)               \
    X(file_not_found, severe, 29)            \
    X(open_failure, severe, 30)              \
    X(write_error, severe, 38)               \
    X(read_error, severe, 39)                \
    X(insufficient_memory, severe, 41)       \
    X(no_such_device, severe, 42)            \
    X(file_name_error, severe, 43)           \
    X(syntax_error, severe, 59)              \
    X(output_conversion, severe, 63)         \
    X(input_conversion, severe, 64)          \
    X(record_overflow, severe, 66)           \
    X(needs_seek, severe, 120)               \
    X(access_violation, severe, 157)         \
    X(datatype_misalignment, severe, 158)    \
    X(breakpoint, severe, 159)               \
    X(single_step, severe, 160)              \
    X(array_bounds, severe, 161)             \
    X(integer_divide_by_zero, severe, 164)   \
    X(integer_overflow, severe, 165)         \
    X(privileged_instruction, severe, 166)   \
    X(in_page_error, severe, 167)            \
    X(illegal_instruction, severe, 168)      \
    X(noncontinuable_exception, severe, 169) \
    X(stack_overflow, severe, 170)           \
    X(invalid_disposition, severe, 171)      \
    X(other_exception, severe, 172)          \
    X(console_abort, error, 200)             \
    X(fdiv_flaw, severe, 201)                \
    X(eof_on_terminal, severe, 587)          \
    X(unknown_unit, severe, 606)

namespace diag {
#define FRAME_DIAGNOSTIC_CODE(name, severity, number) inline constexpr DiagnosticCode name = severity(number);
FRAME_DIAGNOSTICS(FRAME_DIAGNOSTIC_CODE)
#undef FRAME_DIAGNOSTIC_CODE

// Every named code, in the order of the list.
#define FRAME_DIAGNOSTIC_NAMED(name, severity, number) name,
inline constexpr DiagnosticCode kNamed[] = {FRAME_DIAGNOSTICS(FRAME_DIAGNOSTIC_NAMED)};
#undef FRAME_DIAGNOSTIC_NAMED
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

// The first line report_io_error would print for `code` on `unit`, whose
// full path is `name`: the system text line when `system_error` is not 0,
// else the diagnostic's own line. Printed nowhere: written into `out`
// without its line end, cut to `capacity` (NUL included); returns its length.
std::size_t first_report_line(DiagnosticCode code, std::int32_t unit, const char* name,
                              std::uint32_t system_error, char* out, std::size_t capacity);

}  // namespace frame
