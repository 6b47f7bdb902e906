#include "program/command_line.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/process.h"

#ifndef KORVANTE_VERSION
#error "KORVANTE_VERSION must name the package version"
#endif

namespace program {

namespace {

bool is_help(const char* argument) { return std::strcmp(argument, "--help") == 0; }
bool is_version(const char* argument) { return std::strcmp(argument, "--version") == 0; }

void write_out(const char* text) { frame::write_standard_output(text, std::strlen(text)); }

}  // namespace

CommandLine read_command_line(int argc, const char* const* argv) {
    CommandLine verdict;
    // Refusal wins over help: a line such as `korvante --help DATA2.DAT`
    // shows a misunderstanding the user should hear about.
    for (int i = 1; i < argc; ++i) {
        if (!is_help(argv[i]) && !is_version(argv[i])) {
            verdict.request = CommandLineRequest::unexpected;
            verdict.argument = argv[i];
            return verdict;
        }
    }
    if (argc > 1) {
        verdict.request = is_help(argv[1]) ? CommandLineRequest::help : CommandLineRequest::version;
    }
    return verdict;
}

const char* help_text() {
    return "Usage: korvante\n"
           "       korvante --help | --version\n"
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
           "  --help     print this help and exit\n"
           "  --version  print the version and exit\n"
           "\n"
           "Exit status: 0 success; 1 input that is not conforming (the message\n"
           "\"Il contenuto del file non e' conformeREAD ERROR\" on standard output);\n"
           "2 an unexpected argument; otherwise the number of the run-time diagnostic\n"
           "shown on standard error, modulo 256 (29: file not found).\n"
           "\n"
           "See korvante(1) for the input syntax, the output formats, the diagnostics\n"
           "and the environment variables that steer them.\n";
}

const char* version_text() { return "korvante " KORVANTE_VERSION "\n"; }

void obey_command_line(int argc, const char* const* argv) {
    const CommandLine verdict = read_command_line(argc, argv);
    switch (verdict.request) {
        case CommandLineRequest::run:
            return;
        case CommandLineRequest::help:
            write_out(help_text());
            std::exit(0);
        case CommandLineRequest::version:
            write_out(version_text());
            std::exit(0);
        case CommandLineRequest::unexpected: {
            std::string refusal = "korvante: unexpected argument '";
            refusal += verdict.argument;
            refusal += "'; korvante takes no arguments (see --help)\n";
            frame::write_standard_error(refusal.data(), refusal.size());
            std::exit(kExitUnexpectedArgument);
        }
    }
}

}  // namespace program
