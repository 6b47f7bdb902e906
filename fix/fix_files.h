// korvante --fix, the files: an input read whole, and a repair put in place
// of its original, the original kept as NAME.orig.
#pragma once

#include "fix/fix_mode.h"
#include "lines/text_buffer.h"

namespace program {

struct InputFile {
    const char* name;
    int values_per_line;
    Buffer bytes;
    FileRepair repair;
};

// The whole file, read without a lock; false with the reason in the repair's
// errors (the repair then refused).
bool read_whole(InputFile& file);

// Whether anything holds the name `path`.
bool exists(const char* path);

// Keeps the original as NAME.orig, then puts the repaired bytes in its place;
// false, said on standard error, when a step fails.
bool write_repair(InputFile& file);

}  // namespace program
