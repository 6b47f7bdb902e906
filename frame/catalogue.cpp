// The diagnostic catalogue: the text of every diagnostic this program can
// give, keyed by its name. A code is matched whole, severity included; every
// text ends with CR LF.
#include <cstddef>

#include "frame/message_text.h"

namespace frame {

namespace {

struct Entry {
    DiagnosticCode code;
    // A template in the style of printf, whose conversions the inserts fill. When build_line is
    // given no inserts it copies the text without formatting, so a percent sign there would print
    // as it stands.
    const char* text;
};

// A row that names a unit and a file must take the number first and the name second, because
// report_io_error and first_report_line pass their two inserts in that order. A new row goes at
// the position its name has in diag::kNamed.
constexpr Entry kCatalogue[] = {
    {diag::success, "operation completed successfully\r\n"},
    {diag::permission_denied, "permission to access file denied, unit %d, file %s\r\n"},
    {diag::cannot_overwrite, "cannot overwrite existing file, unit %d, file %s\r\n"},
    {diag::input_record_too_long, "input record too long, unit %d, file %s\r\n"},
    {diag::end_of_file_during_read, "end-of-file during read, unit %d, file %s\r\n"},
    {diag::close_error, "CLOSE error, unit %d, file %s\r\n"},
    {diag::file_not_found, "file not found, unit %d, file %s\r\n"},
    {diag::open_failure, "open failure, unit %d, file %s\r\n"},
    {diag::write_error, "error during write, unit %d, file %s\r\n"},
    {diag::read_error, "error during read, unit %d, file %s\r\n"},
    {diag::insufficient_memory, "insufficient virtual memory\r\n"},
    {diag::no_such_device, "no such device, unit %d, file %s\r\n"},
    {diag::file_name_error, "file name specification error, unit %d, file %s\r\n"},
    {diag::syntax_error, "list-directed I/O syntax error, unit %d, file %s\r\n"},
    {diag::output_conversion, "output conversion error, unit %d, file %s\r\n"},
    {diag::input_conversion, "input conversion error, unit %d, file %s\r\n"},
    {diag::record_overflow, "output statement overflows record, unit %d, file %s\r\n"},
    {diag::needs_seek, "operation requires seek ability, unit %d, file %s\r\n"},
    {diag::access_violation, "Program Exception - access violation\r\n"},
    {diag::datatype_misalignment, "Program Exception - datatype misalignment\r\n"},
    {diag::breakpoint, "Program Exception - breakpoint\r\n"},
    {diag::single_step, "Program Exception - single step\r\n"},
    {diag::array_bounds, "Program Exception - array bounds exceeded\r\n"},
    {diag::integer_divide_by_zero, "Program Exception - integer divide by zero\r\n"},
    {diag::integer_overflow, "Program Exception - integer overflow\r\n"},
    {diag::privileged_instruction, "Program Exception - privileged instruction\r\n"},
    {diag::in_page_error, "Program Exception - in page error\r\n"},
    {diag::illegal_instruction, "Program Exception - illegal instruction\r\n"},
    {diag::noncontinuable_exception, "Program Exception - noncontinuable exception\r\n"},
    {diag::stack_overflow, "Program Exception - stack overflow\r\n"},
    {diag::invalid_disposition, "Program Exception - invalid disposition\r\n"},
    {diag::other_exception, "Program Exception - exception code = 0x%lx (%ld)\r\n"},
    {diag::console_abort, "program aborting due to %s event\r\n"},
    {diag::fdiv_flaw, "Intel Pentium fdiv flaw detected, please update the processor\r\n"},
    {diag::eof_on_terminal, "EOF illegal on terminal device\r\n"},
    {diag::unknown_unit, "unknown unit number\r\n"},
};

// The catalogue holds a text for every name, once, in the list's order, and
// no other: a name without its text, or a text without its name, does not
// build. Each name has a number of its own.
constexpr bool texts_match_names() {
    constexpr std::size_t kNames = sizeof diag::kNamed / sizeof diag::kNamed[0];
    // Comes before the loop, which uses one index for both arrays. A surplus row at the end would
    // otherwise go unseen, since the loop stops at kNames.
    if (sizeof kCatalogue / sizeof kCatalogue[0] != kNames) return false;
    for (std::size_t i = 0; i < kNames; ++i) {
        // Two rows swapped fail here even though both names are present. A null text is refused
        // because catalogue_template returns null to mean that no row matched.
        if (kCatalogue[i].code != diag::kNamed[i] || kCatalogue[i].text == nullptr) return false;
        // Looking only at earlier names still compares each pair once: at i = 2 it tests 0 and 1.
        // With a repeated code, the lookup would stop at the first row and never reach the second
        // text.
        for (std::size_t j = 0; j < i; ++j) {
            if (diag::kNamed[j] == diag::kNamed[i]) return false;
        }
    }
    return true;
}
static_assert(texts_match_names(), "every diagnostic name has one text, in the order of FRAME_DIAGNOSTICS");

}  // namespace

// The result points into the constant table, so the caller neither frees nor changes it.
const char* catalogue_template(DiagnosticCode code) {
    for (const Entry& entry : kCatalogue) {
        if (entry.code == code) return entry.text;
    }
    // Callers must test for this. build_line and first_report_line put "Message not found" in its
    // place, and their line still shows severity and number, which come from the code itself.
    return nullptr;
}

}  // namespace frame
