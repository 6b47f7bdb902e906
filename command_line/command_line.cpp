/*
 * Turns the words of the command line into one request and carries it out. Reading and acting are
 * kept apart: read_command_line neither prints nor changes anything and returns a verdict holding
 * the request, the -C directories and, for a refusal, the offending word with its reason.
 * obey_command_line then acts on that verdict, entering the directories before a run, a check or a
 * fix. A plain run is the one request that returns to the caller; the others finish by ending the
 * process. The verdict points into argv and copies no text, so argv must outlive it.
 */
#include "command_line/command_line.h"

#include <cstring>

#include "check/check_mode.h"
#include "each/each_mode.h"
#include "fix/fix_mode.h"
#include "frame/exit_status.h"
#include "frame/platform_directories.h"
#include "frame/process.h"
#include "lines/message_line.h"

#ifndef KORVANTE_VERSION
#error "KORVANTE_VERSION must name the package version"
#endif

namespace program {

namespace {

// Whole words are compared, so an abbreviation such as --hel is not taken for --help.
bool is(const char* argument, const char* word) { return std::strcmp(argument, word) == 0; }
bool is_help(const char* argument) { return is(argument, "--help"); }
// The short form is understood alone only: beside other words it is one more
// argument the program does not take.
bool is_short_help(const char* argument) { return is(argument, "-h"); }
bool is_version(const char* argument) { return is(argument, "--version"); }
// The modes that stand alone beside -C.
bool is_lone_mode(const char* argument) { return is(argument, "--check") || is(argument, "--fix"); }

constexpr char kNoArguments[] = "; korvante takes no arguments (see --help)";

// Whether argv[i] begins a -C option: "-C DIR", or "-CDIR" as make takes it.
bool is_directory_option(const char* argument) { return std::strncmp(argument, "-C", 2) == 0; }

// The arguments other than -C and its directories, in order.
class OtherArguments {
public:
    // Positions are indices into argv. As argv[0] is the program's own name, 0 is free to mean
    // both "before the first" and "none left".
    OtherArguments(int argc, const char* const* argv)
        : argc_(argc),
          argv_(argv) {}
    // The next one after position `i` (0 for the first); 0 when none is left.
    int next(int i) const {
        // For `korvante -C a --check`, next(0) meets -C at 1, steps over its directory at 2 and
        // returns 3. With `-Ca` the directory is in the same word and nothing more is skipped. A
        // -C at the very end carries i past argc, and the loop ends.
        for (++i; i < argc_; ++i) {
            if (!is_directory_option(argv_[i])) return i;
            if (argv_[i][2] == '\0') ++i;  // its directory is the next word
        }
        return 0;
    }
    int count() const {
        int n = 0;
        for (int i = next(0); i != 0; i = next(i)) ++n;
        return n;
    }
    const char* operator[](int i) const { return argv_[i]; }

private:
    int argc_;
    const char* const* argv_;
};

// Takes the verdict by value and returns it changed, so a caller can refuse in a single return
// statement. Directories already collected stay in it but are not entered.
CommandLine refused(CommandLine verdict, const char* argument, const char* why) {
    verdict.request = CommandLineRequest::unexpected;
    verdict.argument = argument;
    verdict.refusal = why;
    return verdict;
}

// The search ends at a bare "--", so `korvante -- --each` is no request for that mode.
bool holds_each(int argc, const char* const* argv) {
    for (int i = 1; i < argc && !is(argv[i], "--"); ++i) {
        if (is(argv[i], "--each")) return true;
    }
    return false;
}

}  // namespace

CommandLine read_command_line(int argc, const char* const* argv) {
    CommandLine verdict;
    // Comes before all other parsing because run_each_mode is handed argc and argv itself: words
    // such as -j or a directory name would be refused further down.
    if (holds_each(argc, argv)) {
        verdict.request = CommandLineRequest::each;
        return verdict;
    }
    for (int i = 1; i < argc; ++i) {
        if (!is_directory_option(argv[i])) continue;
        // The directory is the rest of the word, or else the next word, which ++i consumes so that
        // it is not read as an option in its turn: `-C -C` names a directory "-C". If -C is the
        // last word, i has not moved and the refusal below names -C itself.
        const char* directory = argv[i][2] != '\0' ? argv[i] + 2 : i + 1 < argc ? argv[++i] : nullptr;
        if (directory == nullptr) return refused(verdict, argv[i], "; -C needs a directory (see --help)");
        // Tested before the store, which keeps the index inside the array. The 16 in the message
        // is plain text and has to be changed together with kMostDirectoryChanges.
        if (verdict.directory_count == kMostDirectoryChanges)
            return refused(verdict, argv[i], "; -C is taken at most 16 times (see --help)");
        // The order is kept because a relative directory is resolved from the one entered before
        // it: `-C a -C b` ends in a/b.
        verdict.directories[verdict.directory_count++] = directory;
    }
    const OtherArguments others(argc, argv);
    const int count = others.count();
    for (int i = others.next(0); i != 0; i = others.next(i)) {
        if (!is_lone_mode(others[i])) continue;
        if (count == 1) {
            verdict.request = is(others[i], "--check") ? CommandLineRequest::check : CommandLineRequest::fix;
            return verdict;
        }
        // Picks the word to blame, the first one that is not the mode itself: "foo" in both
        // `--check foo` and `foo --check`. At least two words are present here, so the index is
        // not 0.
        const int other = others.next(0) == i ? others.next(i) : others.next(0);
        return refused(verdict, others[other],
                       is(others[i], "--check") ? "; --check takes no other argument (see --help)"
                                                : "; --fix takes no other argument (see --help)");
    }
    const int first = others.next(0);
    // The count is tested first, since with no words left first is 0 and would index the program's
    // name. In `-h --help` the short form falls through to the loop below and is refused.
    if (count == 1 && is_short_help(others[first])) {
        verdict.request = CommandLineRequest::help;
        return verdict;
    }
    // Refusal wins over help: a line such as `korvante --help DATA2.DAT`
    // shows a misunderstanding the user should hear about.
    for (int i = first; i != 0; i = others.next(i)) {
        if (!is_help(others[i]) && !is_version(others[i])) return refused(verdict, others[i], kNoArguments);
    }
    // Only --help and --version can be left, and the first of them decides. With no words at all
    // the request keeps the value CommandLine gives it.
    if (count > 0) {
        verdict.request = is_help(others[first]) ? CommandLineRequest::help : CommandLineRequest::version;
    }
    return verdict;
}

// The limits and digit counts in this text are written out by hand and follow no constant, so a
// change to one of them must be made here as well.
const char* help_text() {
    return "Usage: korvante [-C DIR]\n"
           "       korvante [-C DIR] --check | --fix\n"
           "       korvante --each [-j N] [--format=json] [--check | --fix] DIR...\n"
           "       korvante -h | --help | --version\n"
           "\n"
           "Polynomial interpolation of tabulated data. Run in a directory that holds\n"
           "DATA.DAT (data points, an abscissa and an ordinate per record) and NODI.DAT\n"
           "(abscissae, one per record). korvante evaluates the polynomial of degree at\n"
           "most N-1 through the N data points at every abscissa, appends a run record\n"
           "to KORVANTE.LOG and writes each abscissa with its value to RESULTS.DAT.\n"
           "At most 100 data points and 100 abscissae.\n"
           "\n"
           "The file names are fixed; the program takes no other arguments.\n"
           "\n"
           "  -C DIR      work in DIR, exactly as if started there\n"
           "  --check     read DATA.DAT and NODI.DAT as a run would and evaluate the\n"
           "              results as a run would, writing nothing; say on standard\n"
           "              error where and why a run would reject the files, which\n"
           "              results would be NaN or infinite and which keep fewer than\n"
           "              3 correct digits (FILE:LINE:COLUMN: error: ...), and on\n"
           "              standard output what a run would do. Exit status 0: a run\n"
           "              ends normally and nothing is warned; 3: a run ends\n"
           "              normally, with warnings; 1: a run would not end normally;\n"
           "              4: the summary could not be written\n"
           "  --fix       repair DATA.DAT and NODI.DAT where the repair is unambiguous\n"
           "              (a byte order mark, header and comment lines, semicolons,\n"
           "              decimal commas, blank lines at the end, CR line ends),\n"
           "              keeping the original as DATA.DAT.orig or NODI.DAT.orig;\n"
           "              exit status 0 when both files are left readable, 1 otherwise\n"
           "  --each DIR...\n"
           "              one run (or check, or fix) per directory, each in its own\n"
           "              process, at most N at a time (-j N; default: the cores);\n"
           "              one line per directory in the order given (the directory,\n"
           "              the exit status and the reason, tab-separated), JSON Lines\n"
           "              with --format=json, a summary on standard error; exit\n"
           "              status 0 when every one ended 0, else 1\n"
           "  -h, --help  print this help and exit\n"
           "  --version   print the version and the licence and exit\n"
           "\n"
           "Exit status: 0 success; 1 input that is not conforming (the message\n"
           "\"Il contenuto del file non e' conformeREAD ERROR\" on standard output);\n"
           "2 an unexpected argument, or a directory that cannot be entered; otherwise\n"
           "the number of the run-time diagnostic shown on standard error, modulo 256\n"
           "(29: file not found; 161: more than 100 records). For statuses 1, 29 and\n"
           "161, korvante --check names the file, the line and the reason.\n"
           "\n"
           "See korvante(1) for the input syntax, the output formats, the diagnostics\n"
           "and the environment variables that steer them.\n";
}

// KORVANTE_VERSION is joined to its neighbours by literal concatenation, so the build must define
// it as a quoted string.
const char* version_text() {
    return "korvante " KORVANTE_VERSION
           "\n"
           "Copyright (c) 2026 The korvante developers\n"
           "This is free software under the MIT licence; there is NO WARRANTY.\n";
}

// Stops at the first directory that cannot be entered and ends the process there, so no mode
// starts in a wrong place.
void enter_directories(const CommandLine& verdict) {
    for (int i = 0; i < verdict.directory_count; ++i) {
        std::uint32_t error = 0;
        if (frame::platform::change_directory(verdict.directories[i], error)) continue;
        write_parts(Stream::error, {kProgramLead, "cannot change to the directory '", verdict.directories[i],
                                    "': ", system_error_text(error), "\n"});
        frame::end_process(frame::exit_status::usage);
    }
}

void obey_command_line(int argc, const char* const* argv) {
    const CommandLine verdict = read_command_line(argc, argv);
    // The cases after the first have no break: they rely on end_process and stop_program not
    // returning.
    switch (verdict.request) {
        case CommandLineRequest::run: enter_directories(verdict); return;
        // Help and version skip the directories, so `-C nowhere --help` still prints the help.
        case CommandLineRequest::help: {
            const char* text = help_text();
            frame::write_standard_output(text, std::strlen(text));
            frame::end_process(frame::exit_status::success);
        }
        case CommandLineRequest::version: {
            const char* text = version_text();
            frame::write_standard_output(text, std::strlen(text));
            frame::end_process(frame::exit_status::success);
        }
        case CommandLineRequest::check:
            // Must precede the mode, which works on the files of the current directory.
            enter_directories(verdict);
            // The run's own start-up: conversions round as in a run.
            frame::process_startup();
            frame::stop_program(run_check_mode());
        case CommandLineRequest::fix:
            enter_directories(verdict);
            frame::process_startup();
            frame::stop_program(run_fix_mode());
        case CommandLineRequest::each:
            frame::end_process(static_cast<std::uint32_t>(run_each_mode(argc, argv)));
        case CommandLineRequest::unexpected:
            refuse_argument(verdict.argument, verdict.refusal);
            frame::end_process(frame::exit_status::usage);
    }
}

}  // namespace program
