// The diagnostic catalogue: the entries this program can reach, and 0.
// A code is matched whole, severity included; every text ends with CR LF.
#include "frame/message_text.h"

namespace frame {

namespace {

// Pairs one complete code with its message template. The text is a printf-style format, not
// finished output, so whoever formats it must pass arguments that fit that particular entry.
struct Entry {
    DiagnosticCode code;
    // Points to a string literal, which lives as long as the program and must be neither freed nor
    // written to.
    const char* text;
};

// The conversions differ by entry: most file errors take the unit as %d and then the file name as
// %s, 172 takes two long values, 200 takes a single string, and 41 takes nothing. Changing the
// conversions in a text therefore changes what its callers have to supply. Row order carries no
// meaning as long as the codes stay distinct.
constexpr Entry kCatalogue[] = {
    {0, "operation completed successfully\r\n"},
    {severe(9), "permission to access file denied, unit %d, file %s\r\n"},
    {severe(10), "cannot overwrite existing file, unit %d, file %s\r\n"},
    {severe(22), "input record too long, unit %d, file %s\r\n"},
    {severe(24), "end-of-file during read, unit %d, file %s\r\n"},
    {severe(28), "CLOSE error, unit %d, file %s\r\n"},
    {severe(29), "file not found, unit %d, file %s\r\n"},
    {severe(30), "open failure, unit %d, file %s\r\n"},
    {severe(38), "error during write, unit %d, file %s\r\n"},
    {severe(39), "error during read, unit %d, file %s\r\n"},
    {severe(41), "insufficient virtual memory\r\n"},
    {severe(42), "no such device, unit %d, file %s\r\n"},
    {severe(43), "file name specification error, unit %d, file %s\r\n"},
    {severe(59), "list-directed I/O syntax error, unit %d, file %s\r\n"},
    {severe(63), "output conversion error, unit %d, file %s\r\n"},
    {severe(64), "input conversion error, unit %d, file %s\r\n"},
    {severe(66), "output statement overflows record, unit %d, file %s\r\n"},
    {severe(120), "operation requires seek ability, unit %d, file %s\r\n"},
    {severe(157), "Program Exception - access violation\r\n"},
    {severe(158), "Program Exception - datatype misalignment\r\n"},
    {severe(159), "Program Exception - breakpoint\r\n"},
    {severe(160), "Program Exception - single step\r\n"},
    {severe(161), "Program Exception - array bounds exceeded\r\n"},
    {severe(164), "Program Exception - integer divide by zero\r\n"},
    {severe(165), "Program Exception - integer overflow\r\n"},
    {severe(166), "Program Exception - privileged instruction\r\n"},
    {severe(167), "Program Exception - in page error\r\n"},
    {severe(168), "Program Exception - illegal instruction\r\n"},
    {severe(169), "Program Exception - noncontinuable exception\r\n"},
    {severe(170), "Program Exception - stack overflow\r\n"},
    {severe(171), "Program Exception - invalid disposition\r\n"},
    {severe(172), "Program Exception - exception code = 0x%lx (%ld)\r\n"},
    {error(200), "program aborting due to %s event\r\n"},
    {severe(201), "Intel Pentium fdiv flaw detected, please update the processor\r\n"},
    {severe(587), "EOF illegal on terminal device\r\n"},
    {severe(606), "unknown unit number\r\n"},
};

}  // namespace

// Returns the unformatted template for a code, or null when the table has no entry for it.
const char* catalogue_template(DiagnosticCode code) {
    for (const Entry& entry : kCatalogue) {
        // The first match wins, so a second row with the same code would never be reached. The
        // severity counts too: 200 is listed under error, so severe(200) does not find it.
        if (entry.code == code) return entry.text;
    }
    // Unlisted codes get no substitute text; test for null before using the result as a format.
    return nullptr;
}

}  // namespace frame
