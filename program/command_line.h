// The command line. The program works on fixed file names in the current
// directory; the words it understands are --help and --version, which print
// and end the process without touching any file, --check, which only reads
// the input files, --fix, which repairs them, -C DIR, which makes DIR the
// current directory first, and --each, which runs one directory after
// another. Anything else is refused before a file is opened, so that
// `korvante other.dat` cannot silently replace RESULTS.DAT.
#pragma once

#include <string_view>

namespace program {

// What begins every line the program writes of its own (not a diagnostic):
// its name, so that a reader of --each's output can tell whose line it is.
inline constexpr std::string_view kProgramLead = "korvante: ";

enum class CommandLineRequest : unsigned char {
    run,         // no arguments: the normal run
    help,        // --help, or -h alone
    version,     // --version
    check,       // --check, alone
    fix,         // --fix, alone
    each,        // --each DIR...: judged by the many-directories mode itself
    unexpected,  // any other argument
};

// -C may be given this many times; each is taken relative to the one before.
inline constexpr int kMostDirectoryChanges = 16;

struct CommandLine {
    CommandLineRequest request = CommandLineRequest::run;
    const char* argument = nullptr;  // the refused argument, for `unexpected`
    const char* refusal = nullptr;   // why it is refused: the text after the quoted argument
    const char* directories[kMostDirectoryChanges] = {};  // the -C directories, in order
    int directory_count = 0;
};

// Judges the arguments without acting on them. -C DIR may stand anywhere and
// is not counted as an argument below. --check and --fix must stand alone:
// any other argument beside them is refused. Otherwise an argument other than
// --help and --version anywhere makes the request `unexpected`, naming the
// first such argument, and the first argument decides. --each anywhere (before
// a `--`) makes the line the many-directories mode's, whatever else it holds.
CommandLine read_command_line(int argc, const char* const* argv);

// The texts the requests print, each ending in a line feed.
const char* help_text();
const char* version_text();

// Prints "korvante: unexpected argument 'ARGUMENT'" and the reason on
// standard error, in one write.
void refuse_argument(const char* argument, const char* refusal);

// Enters the -C directories in order; on a refusal prints why and ends the
// process with status 2.
void enter_directories(const CommandLine& verdict);

// Acts on the command line: returns for a normal run, in the directory -C
// named; otherwise prints the help, the version or the refusal, checks or
// repairs the input files, or runs the directories, and ends the process
// (status 0, 0, 2; the check's 0, 1, 3 or 4, the fix's or the many
// directories' status).
void obey_command_line(int argc, const char* const* argv);

}  // namespace program
