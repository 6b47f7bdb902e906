// korvante --each DIR...: one run per directory, each in a process of its
// own exactly as `korvante -C DIR` (so every byte, diagnostic and lock of a
// run stays as it is), at most -j N at a time, and one line per directory in
// the order given: the directory, the exit status and, for the statuses the
// check can explain, its reason. --check and --fix go over many directories
// the same way.
#pragma once

#include <cstdint>
#include <string_view>

#include "lines/text_buffer.h"

namespace program {

enum class EachAction : unsigned char { run, check, fix };
enum class EachFormat : unsigned char { text, json };

// What one directory's process ended with.
struct EachEnd {
    bool started = true;       // false: the process could not be started
    bool exited = true;        // false: ended by a signal
    std::uint32_t status = 0;  // the exit status, or the signal's number
};

// The reason shown for a directory: for a run's statuses 1, 29 and 161 (and
// a 0 with warnings) the check's first message about the directory, else the
// first line the process printed that says why (a diagnostic, a refusal).
// `output` is what the process wrote, perhaps cut short. The text is in
// `reason` or in `output`.
std::string_view each_reason(EachAction action, std::string_view directory, const EachEnd& end,
                             std::string_view output, Buffer& reason);

// The line for one directory, line end included, made in `line`.
std::string_view each_line(EachFormat format, std::string_view directory, const EachEnd& end,
                           std::string_view reason, Buffer& line);

// Judges the command line (which holds --each), runs the directories and
// returns the exit status: 0 when every one ended 0, 1 otherwise, 2 for a
// command line it refuses.
int run_each_mode(int argc, const char* const* argv);

}  // namespace program
