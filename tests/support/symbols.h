// Where a traceback's frames are, as the symbol tool tells (addr2line, of
// binutils): a test names the routine a PC lies in rather than trusting the
// traceback's own Routine column.
#pragma once

#include <string>

#include "tests/support/child.h"

// The tool that reads this build's images (a cross build's own), where the
// build names one.
#ifndef KORVANTE_ADDR2LINE
#define KORVANTE_ADDR2LINE "/usr/bin/addr2line"
#endif

namespace support {

// The demangled name of the routine holding `pc` (hex digits, relative to the
// image, as the traceback's PC column gives it) in the program `image`, with
// its line feed; empty when the tool cannot be run.
inline std::string routine_at(const std::string& image, const std::string& pc) {
    Launch launch;
    launch.argv = {KORVANTE_ADDR2LINE, "-f", "-C", "-e", image, "0x" + pc};
    const Outcome named = run(launch);
    if (named.status != 0) return "";
    const std::size_t end = named.out.find('\n');
    return end == std::string::npos ? named.out : named.out.substr(0, end + 1);
}

}  // namespace support
