// korvante --fix: rewrites DATA.DAT and NODI.DAT into the form a run reads
// as meant, for the repairs that are unambiguous only: a byte order mark,
// header and comment lines, semicolons as separators, decimal commas in a
// file whose separator is not a comma, blank lines at the end, CR-only line
// ends. Each repair is told as FILE:LINE: fixed: ...; the original is kept
// beside the file as FILE.orig. A file that needs no repair is not touched,
// and when either file cannot be repaired safely nothing is written.
#pragma once

#include <cstddef>
#include <string_view>

#include "lines/text_buffer.h"

namespace program {

// The repair of one file's bytes, made in memory.
struct FileRepair {
    Buffer repaired;  // the bytes to write, when `changed`
    Buffer fixes;     // FILE:LINE: fixed: ..., one a line
    Buffer errors;    // FILE:LINE:COLUMN: error: ..., why it cannot be repaired
    int repairs = 0;  // the fixed: lines
    bool changed = false;
    bool refused = false;  // an error: nothing may be written
};

// Repairs `bytes`, the contents of the file `label` (DATA.DAT, two values a
// line, or NODI.DAT, one).
void repair_input(std::string_view label, int values_per_line, std::string_view bytes, FileRepair& repair);

// Repairs both inputs as one: what one file says (its separator, its decimal
// mark) may settle how the other is read.
void repair_pair(std::string_view data_bytes, std::string_view abscissa_bytes, FileRepair& data,
                 FileRepair& abscissae);

// korvante --fix in the current directory: repairs both files, prints what
// it did, and returns 0 when both are left repaired or needed nothing, 1
// when something could not be repaired (nothing is written then).
int run_fix_mode();

}  // namespace program
