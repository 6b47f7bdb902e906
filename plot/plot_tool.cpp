// korvante-plot [DIR] [-o FILE]: draws the run of korvante in DIR (default:
// the current directory) as an SVG image, on standard output or into FILE.
#include "plot/plot_tool.h"

#include <cstdint>
#include <string>

#include "frame/platform_files.h"
#include "frame/process.h"
#include "plot/plot_svg.h"
#include "plot/run_files.h"
#include "program/run_facts.h"

#ifndef KORVANTE_VERSION
#error "KORVANTE_VERSION must name the package version"
#endif

namespace {

// The file names, the default directory and the exit statuses are spelt out by hand here: a change
// to the program's constants, to Arguments or to what run_plot_tool returns must be repeated in
// this text.
constexpr char kUsage[] =
    "Usage: korvante-plot [DIR] [-o FILE]\n"
    "       korvante-plot --help | --version\n"
    "\n"
    "Draws the run of korvante in DIR (default: the current directory) as an SVG\n"
    "image: the data points of DATA.DAT, the interpolated points of RESULTS.DAT\n"
    "at the abscissae of NODI.DAT, and the interpolating polynomial. The image\n"
    "goes to FILE, or to standard output without -o. The program's files are\n"
    "only read.\n"
    "\n"
    "The vertical range holds the data points and reaches at most 1.5 times\n"
    "their height beyond them; what lies further out is marked on the edge.\n"
    "Infinite values are marked on the top or bottom edge, NaN on the bottom.\n"
    "\n"
    "Exit status: 0 image written; 1 the directory holds no usable run or the\n"
    "image cannot be written; 2 wrong arguments.\n";

constexpr char kLicenceLines[] =
    "Copyright (c) 2026 The korvante developers\n"
    "This is free software under the MIT licence; there is NO WARRANTY.\n";

struct Arguments {
    std::string directory = ".";
    std::string output;  // empty: standard output
    // Set when the command line is answered without a plot (--help, --version,
    // a refusal): the status to return with.
    bool answered = false;
    frame::ExitStatus status = frame::exit_status::success;
};

void say(const std::string& text) { frame::write_standard_error(text.data(), text.size()); }

// The answer to wrong arguments, given before the tool returns: the tool never
// ends the process itself, so that a run of it made in-process leaves no
// string of its own behind.
void refuse_arguments(Arguments& arguments, const std::string& why) {
    say("korvante-plot: " + why + " (see --help)\n");
    arguments.answered = true;
    arguments.status = frame::exit_status::usage;
}

// Anything but "--help" gets the version, so take_argument must pass no other option here.
// KORVANTE_VERSION has to be a string literal, since it is joined to its neighbours at compile
// time.
void show_text(Arguments& arguments, const std::string& argument) {
    const std::string text = argument == "--help"
                                 ? std::string(kUsage)
                                 : std::string("korvante-plot " KORVANTE_VERSION "\n") + kLicenceLines;
    frame::write_standard_output(text.data(), text.size());
    arguments.answered = true;
    arguments.status = frame::exit_status::success;
}

// One argument, given what came before; false once the command line is answered.
bool take_argument(Arguments& arguments, int& i, int argc, char** argv, bool& directory_given) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "--version") {
        show_text(arguments, argument);
    } else if (argument == "-o") {
        // An "-o" that ends the command line has no name after it: with argc 3 and i 2, i + 1 is
        // 3, and the refusal comes before argv[3], a null pointer, could be made a string.
        if (i + 1 >= argc) {
            refuse_arguments(arguments, "-o needs a file name");
        } else if (!arguments.output.empty()) {
            refuse_arguments(arguments, "-o given twice");
        } else {
            // Moving i makes the loop in read_arguments skip the name. It is taken whatever it
            // looks like, so "-o --help" names a file.
            arguments.output = argv[++i];
            // Refusing the empty name keeps an empty output meaning "no -o yet", which the test
            // for a second -o relies on.
            if (arguments.output.empty()) refuse_arguments(arguments, "-o needs a file name");
        }
    } else if (!argument.empty() && argument[0] == '-' && argument != "-") {
        refuse_arguments(arguments, "unknown option '" + argument + "'");
    } else if (directory_given) {
        refuse_arguments(arguments, "more than one directory: '" + argument + "'");
    } else if (argument.empty()) {
        refuse_arguments(arguments, "an empty directory name");
    } else {
        // A lone "-" gets here as a directory name; any other name that begins with a dash must be
        // written like "./-runs" to get past the option test.
        arguments.directory = argument;
        directory_given = true;
    }
    return !arguments.answered;
}

// Arguments are taken from left to right and the first answer wins: "--help -x" shows the help and
// returns success, "-x --help" refuses -x and returns usage.
Arguments read_arguments(int argc, char** argv) {
    Arguments arguments;
    bool directory_given = false;
    for (int i = 1; i < argc; ++i) {
        if (!take_argument(arguments, i, argc, argv, directory_given)) return arguments;
    }
    // "-" becomes the empty name of standard output only after the loop: cleared earlier, "-o - -o
    // a.svg" would slip past the test for a second -o.
    if (arguments.output == "-") arguments.output.clear();
    return arguments;
}

// True when `output` is named like one of the program's own files: the plot
// must never replace them, in the plotted directory or any other.
bool names_a_run_file(const std::string& output) {
    // Only the last component counts, compared byte for byte: "old/RESULTS.DAT" is refused,
    // "RESULTS.DAT.svg" is not. The empty name of standard output matches none.
    const std::size_t slash = output.rfind('/');
    const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    return name == program::kDataFile || name == program::kAbscissaFile || name == program::kResultsFile ||
           name == program::kLogFile;
}

bool write_everything(frame::platform::Handle handle, const std::string& bytes) {
    std::size_t written = 0;
    std::uint32_t error = 0;
    return frame::platform::write_all(handle, bytes.data(), bytes.size(), written, error);
}

frame::ExitStatus write_image(const Arguments& arguments, const std::string& svg) {
    if (arguments.output.empty()) {
        if (write_everything(frame::platform::standard_output(), svg)) return frame::exit_status::success;
        say("korvante-plot: cannot write the image to standard output\n");
        return frame::exit_status::unusable_run;
    }
    std::uint32_t error = 0;
    const frame::platform::Handle image =
        frame::platform::create_for_writing(arguments.output.c_str(), error);
    if (image == frame::platform::kInvalidHandle) {
        say("korvante-plot: cannot create " + arguments.output + ": " + plot::system_error_text(error) +
            "\n");
        return frame::exit_status::unusable_run;
    }
    const bool written = write_everything(image, svg);
    // The file is closed even after a failed write, so that the handle is released. Success needs
    // both results, as a system may report a failed write only at the close.
    const bool closed = frame::platform::close(image, error);
    if (written && closed) return frame::exit_status::success;
    say("korvante-plot: cannot write " + arguments.output + "\n");
    return frame::exit_status::unusable_run;
}

}  // namespace

// Each step returns on failure and the output file is created last, so a refused argument or an
// unusable run leaves an existing image as it was.
frame::ExitStatus plot::run_plot_tool(int argc, char** argv) {
    const Arguments arguments = read_arguments(argc, argv);
    if (arguments.answered) return arguments.status;
    if (names_a_run_file(arguments.output)) {
        say("korvante-plot: will not write an image named " + arguments.output +
            ", the name of a file of korvante\n");
        return frame::exit_status::usage;
    }
    std::string message;
    if (plot::check_run_files(arguments.directory, message) != frame::exit_status::success) {
        say(message);
        return frame::exit_status::unusable_run;
    }
    plot::PlotData data;
    if (plot::read_run_files(arguments.directory, data, message) != frame::exit_status::success) {
        say(message);
        return frame::exit_status::unusable_run;
    }
    // The whole SVG is built in memory before write_image is entered, so a file is created only
    // once there is an image to put in it.
    return write_image(arguments,
                       plot::plot_svg(data, "korvante: " + plot::directory_title_name(arguments.directory)));
}
