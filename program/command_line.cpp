/*
 * Sorts the command line into a run, a help or version text, a check or a refusal, and carries out
 * everything but the run itself. Reading and acting are separate: one function turns argc and argv
 * into a verdict without printing or ending anything, and another switches on that verdict. When a
 * run is asked for, control returns to the caller; the other requests write their output and end
 * the process. Text goes out through the frame's write calls with explicit lengths, without C++
 * streams or strings.
 */
#include "program/command_line.h"

#include <cstdlib>
#include <cstring>

#include "frame/exit_status.h"
#include "frame/process.h"
#include "program/check_mode.h"

#ifndef KORVANTE_VERSION
#error "KORVANTE_VERSION must name the package version"
#endif

namespace program {

namespace {

// Like the tests below, this compares the whole argument, case included: "--help=x" or "--Help"
// does not match and ends up refused.
bool is_help(const char* argument) { return std::strcmp(argument, "--help") == 0; }
// The short form is understood alone only: beside other words it is one more
// argument the program does not take.
bool is_short_help(const char* argument) { return std::strcmp(argument, "-h") == 0; }
bool is_version(const char* argument) { return std::strcmp(argument, "--version") == 0; }
bool is_check(const char* argument) { return std::strcmp(argument, "--check") == 0; }

// The first argument other than the --check at `check`.
const char* other_than_check(int argc, const char* const* argv, int check) {
    // Compares positions, not texts, so a repeated option is still found: for `korvante --check
    // --check`, check is 1 and argv[2], the second --check, is returned as the unexpected one.
    for (int i = 1; i < argc; ++i) {
        if (i != check) return argv[i];
    }
    // Reached only when --check stands alone, a case the caller handles before calling.
    return nullptr;
}

void write_out(const char* text) { frame::write_standard_output(text, std::strlen(text)); }

// The refusal goes out in one write, so that it reaches a shared stream as
// one line. It is put together in plain storage: a C++ string here would
// link the C++ string and exception run-time into the program.
void refuse(const char* argument, bool beside_check) {
    static constexpr char kBefore[] = "korvante: unexpected argument '";
    static constexpr char kNoArguments[] = "'; korvante takes no arguments (see --help)\n";
    static constexpr char kCheckAlone[] = "'; --check takes no other argument (see --help)\n";
    const char* tail = beside_check ? kCheckAlone : kNoArguments;
    // sizeof counts the closing NUL, which must not go into the message, hence the 1 taken off: 31
    // characters remain.
    const std::size_t before = sizeof kBefore - 1;
    const std::size_t length = std::strlen(argument);
    const std::size_t after = std::strlen(tail);
    // No room is kept for a NUL, because the write below is given the length. For the argument
    // "foo" without --check that is 31 + 3 + 44 = 78 bytes.
    auto* line = static_cast<char*>(std::malloc(before + length + after));
    // Without memory the refusal still goes out whole, but in three writes, so another writer's
    // text may land between the pieces.
    if (line == nullptr) {
        frame::write_standard_error(kBefore, before);
        frame::write_standard_error(argument, length);
        frame::write_standard_error(tail, after);
        return;
    }
    std::memcpy(line, kBefore, before);
    std::memcpy(line + before, argument, length);
    std::memcpy(line + before + length, tail, after);
    frame::write_standard_error(line, before + length + after);
    std::free(line);
}

}  // namespace

// The order of the tests decides the verdict. --check is looked for first, at any position, so
// `--help --check` is refused with --help as the argument named. With no arguments the loops do
// nothing and the verdict keeps its initial request.
CommandLine read_command_line(int argc, const char* const* argv) {
    CommandLine verdict;
    for (int i = 1; i < argc; ++i) {
        if (!is_check(argv[i])) continue;
        if (argc == 2) {
            verdict.request = CommandLineRequest::check;
        } else {
            verdict.request = CommandLineRequest::unexpected;
            verdict.argument = other_than_check(argc, argv, i);
            verdict.beside_check = true;
        }
        return verdict;
    }
    if (argc == 2 && is_short_help(argv[1])) {
        verdict.request = CommandLineRequest::help;
        return verdict;
    }
    // Refusal wins over help: a line such as `korvante --help DATA2.DAT`
    // shows a misunderstanding the user should hear about.
    for (int i = 1; i < argc; ++i) {
        // A -h that gets this far has company and is refused here too: `-h --help` names -h.
        if (!is_help(argv[i]) && !is_version(argv[i])) {
            verdict.request = CommandLineRequest::unexpected;
            verdict.argument = argv[i];
            return verdict;
        }
    }
    if (argc > 1) {
        // Only --help and --version are left by now, and the first one wins: `--version --help`
        // prints the version.
        verdict.request = is_help(argv[1]) ? CommandLineRequest::help : CommandLineRequest::version;
    }
    return verdict;
}

const char* help_text() {
    return "Usage: korvante\n"
           "       korvante --check\n"
           "       korvante -h | --help | --version\n"
           "\n"
           "Polynomial interpolation of tabulated data. Run in a directory that holds\n"
           "DATA.DAT (data points, an abscissa and an ordinate per record) and NODI.DAT\n"
           "(abscissae, one per record). korvante evaluates the polynomial of degree at\n"
           "most N-1 through the N data points at every abscissa, appends a run record\n"
           "to KORVANTE.LOG and writes each abscissa with its value to RESULTS.DAT.\n"
           "At most 100 data points and 100 abscissae.\n"
           "\n"
           "The program takes no other arguments: the file names are fixed.\n"
           "\n"
           "  --check     read DATA.DAT and NODI.DAT as a run would and evaluate the\n"
           "              results as a run would, writing nothing; say on standard\n"
           "              error where and why a run would reject the files, which\n"
           "              results would be NaN or infinite and which keep fewer than\n"
           "              3 correct digits (FILE:LINE:COLUMN: error: ...), and on\n"
           "              standard output what a run would do. Exit status 0: a run\n"
           "              ends normally and nothing is warned; 3: a run ends\n"
           "              normally, with warnings; 1: a run would not end normally;\n"
           "              4: the summary could not be written\n"
           "  -h, --help  print this help and exit\n"
           "  --version   print the version and the licence and exit\n"
           "\n"
           "Exit status: 0 success; 1 input that is not conforming (the message\n"
           "\"Il contenuto del file non e' conformeREAD ERROR\" on standard output);\n"
           "2 an unexpected argument; otherwise the number of the run-time diagnostic\n"
           "shown on standard error, modulo 256 (29: file not found; 161: more than\n"
           "100 records). For statuses 1, 29 and 161, korvante --check names the file,\n"
           "the line and the reason.\n"
           "\n"
           "See korvante(1) for the input syntax, the output formats, the diagnostics\n"
           "and the environment variables that steer them.\n";
}

const char* version_text() {
    // The literals are joined at compile time, so KORVANTE_VERSION must expand to a quoted string,
    // not a bare number.
    return "korvante " KORVANTE_VERSION
           "\n"
           "Copyright (c) 2026 The korvante developers\n"
           "This is free software under the MIT licence; there is NO WARRANTY.\n";
}

void obey_command_line(int argc, const char* const* argv) {
    const CommandLine verdict = read_command_line(argc, argv);
    // The cases after run have no break: they rely on end_process and stop_program not returning.
    // If one did return, control would fall into the next case.
    switch (verdict.request) {
        case CommandLineRequest::run: return;
        case CommandLineRequest::help:
            write_out(help_text());
            frame::end_process(frame::exit_status::success);
        case CommandLineRequest::version:
            write_out(version_text());
            frame::end_process(frame::exit_status::success);
        case CommandLineRequest::check:
            // The run's own start-up: conversions round as in a run.
            frame::process_startup();
            frame::stop_program(run_check_mode());
        case CommandLineRequest::unexpected:
            refuse(verdict.argument, verdict.beside_check);
            frame::end_process(frame::exit_status::usage);
    }
}

}  // namespace program
