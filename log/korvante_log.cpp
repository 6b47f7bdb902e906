// korvante-log: reads a run log back as data, one row per point.
#include <cstring>
#include <string>

#include "frame/exit_status.h"
#include "frame/platform_files.h"
#include "frame/process.h"
#include "log/log_table.h"
#include "log/run_log_reader.h"
#include "program/run_facts.h"

#ifndef KORVANTE_VERSION
#error "KORVANTE_VERSION must name the package version"
#endif

namespace {

constexpr frame::ExitStatus kLogRead = frame::exit_status::success;
// Chosen at the end of main whenever the reader left a warning; the rows of the records that could
// be read are written all the same.
constexpr frame::ExitStatus kLogWarned = frame::exit_status::records_skipped;
constexpr frame::ExitStatus kLogUsage = frame::exit_status::usage;  // also a log that cannot be read

const char kHelp[] =
    "Usage: korvante-log [--points] [--format=csv|json] [FILE]\n"
    "       korvante-log --help | --version\n"
    "\n"
    "Reads a run log of korvante (FILE, default KORVANTE.LOG) and writes one row\n"
    "per interpolated point, or with --points per data point: the run's place in\n"
    "the log, the data set's name, the number of data points, the point's number,\n"
    "and each value as the text the log holds and as a number. CSV with a header\n"
    "line by default, JSON Lines with --format=json.\n"
    "\n"
    "A partial run record (a run stopped while writing it), or one that breaks\n"
    "the layout, is reported as FILE:LINE: warning: ... on standard error and\n"
    "skipped.\n"
    "\n"
    "Exit status: 0 every record read; 1 a record skipped; 2 a refused argument\n"
    "or a log that cannot be read.\n";

void say(const std::string& text) { frame::write_standard_error(text.data(), text.size()); }

// Never returns, and main relies on that: after a refused --help or --version the next statements
// would print the text and end with success.
[[noreturn]] void refuse(const std::string& argument) {
    say("korvante-log: unexpected argument '" + argument + "' (see --help)\n");
    frame::end_process(kLogUsage);
}

// The whole file, read without a lock: a run may be appending meanwhile.
bool read_whole(const char* path, std::string& bytes, std::uint32_t& error) {
    using namespace frame::platform;
    const OpenResult opened = open_to_inspect(path);
    if (opened.cause != OpenCause::ok) {
        error = opened.error;
        return false;
    }
    char chunk[65536];
    bool ok = true;
    for (;;) {
        std::size_t delivered = 0;
        // A failed read leaves its error number in the caller's variable. What was appended before
        // it stays in bytes, which main then does not use.
        if (!read(opened.handle, chunk, sizeof chunk, delivered, error)) {
            ok = false;
            break;
        }
        // A read that succeeds with no bytes is the end of the file; a short read is not, so the
        // loop goes on until nothing comes.
        if (delivered == 0) break;
        bytes.append(chunk, delivered);
    }
    // The close gets an error variable of its own, so that it cannot overwrite the read's error,
    // which main prints.
    std::uint32_t ignored = 0;
    close(opened.handle, ignored);
    return ok;
}

std::string system_text(std::uint32_t error) {
    char text[512];
    // A line end left on the platform's text would break the message in two, since main adds its
    // own after it.
    std::size_t length = frame::platform::error_text(error, text, sizeof text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    return length == 0 ? "it cannot be read" : std::string(text, length);
}

}  // namespace

int main(int argc, char** argv) {
    korvante_log::Format format = korvante_log::Format::csv;
    korvante_log::Rows rows = korvante_log::Rows::interpolated;
    const char* path = nullptr;
    // Arguments are taken from left to right: of two --format options the last one holds, and the
    // first unexpected argument ends the program before the log is opened.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            // Two means the program's name and this argument alone: with "--points --help" argc is
            // 3, and --help is named as the unexpected argument.
            if (argc != 2) refuse(argument);
            frame::write_standard_output(kHelp, sizeof kHelp - 1);
            frame::end_process(kLogRead);
        } else if (argument == "--version") {
            if (argc != 2) refuse(argument);
            const std::string text = "korvante-log " KORVANTE_VERSION "\n";
            frame::write_standard_output(text.data(), text.size());
            frame::end_process(kLogRead);
        } else if (argument == "--points") {
            rows = korvante_log::Rows::data;
        } else if (argument == "--format=csv") {
            format = korvante_log::Format::csv;
        } else if (argument == "--format=json") {
            format = korvante_log::Format::json;
        } else if (argument.empty() || argument[0] == '-' || path != nullptr) {
            // An empty argument, an unknown option and a second file name all end here. A log
            // whose name begins with a dash can still be given as ./-name.
            refuse(argument);
        } else {
            path = argv[i];
        }
    }
    if (path == nullptr) path = program::kLogFile;
    std::string bytes;
    std::uint32_t error = 0;
    if (!read_whole(path, bytes, error)) {
        say(std::string("korvante-log: cannot read '") + path + "': " + system_text(error) + "\n");
        frame::end_process(kLogUsage);
    }
    const korvante_log::LogContents contents = korvante_log::read_run_log(bytes);
    // Gathered into one text, so that all warnings go out in one call, ahead of the table.
    std::string warnings;
    for (const korvante_log::LogWarning& warning : contents.warnings)
        warnings += std::string(path) + ":" + korvante_log::integer_text(warning.line) +
                    ": warning: " + warning.text + "\n";
    say(warnings);
    const std::string table = korvante_log::log_table(contents, format, rows);
    frame::write_standard_output(table.data(), table.size());
    frame::end_process(contents.warnings.empty() ? kLogRead : kLogWarned);
}
