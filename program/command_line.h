// The command line. The program works on fixed file names in the current
// directory and takes no arguments; the only words it understands are
// --help and --version, which print and end the process without touching
// any file, and --check, which only reads the input files. Anything else is
// refused before a file is opened, so that `korvante other.dat` cannot
// silently replace RESULTS.DAT.
#pragma once

namespace program {

enum class CommandLineRequest : unsigned char {
    run,         // no arguments: the normal run
    help,        // --help, or -h alone
    version,     // --version
    check,       // --check, alone
    unexpected,  // any other argument
};

struct CommandLine {
    CommandLineRequest request = CommandLineRequest::run;
    const char* argument = nullptr;  // the refused argument, for `unexpected`
    bool beside_check = false;       // refused because --check takes no other argument
};

// Judges the arguments without acting on them. --check must stand alone: any
// other argument beside it is refused. Otherwise an argument other than
// --help and --version anywhere makes the request `unexpected`, naming the
// first such argument, and the first argument decides.
CommandLine read_command_line(int argc, const char* const* argv);

// The texts the requests print, each ending in a line feed.
const char* help_text();
const char* version_text();

// Acts on the command line: returns for a normal run; otherwise prints the
// help, the version or the refusal, or checks the input files, and ends the
// process (status 0, 0, 2; 0, 1 or 3 for the check).
void obey_command_line(int argc, const char* const* argv);

}  // namespace program
