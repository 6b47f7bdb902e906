// korvante-plot [DIR] [-o FILE]: draws the run of korvante in DIR (default:
// the current directory) as an SVG image, on standard output or into FILE.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "frame/process.h"
#include "plot/plot_svg.h"
#include "plot/run_files.h"

#ifndef KORVANTE_VERSION
#error "KORVANTE_VERSION must name the package version"
#endif

namespace {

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

struct Arguments {
    std::string directory = ".";
    std::string output;  // empty: standard output
};

void say(const std::string& text) { frame::write_standard_error(text.data(), text.size()); }

[[noreturn]] void refuse_arguments(const std::string& why) {
    say("korvante-plot: " + why + " (see --help)\n");
    _exit(plot::kPlotUsage);
}

Arguments read_arguments(int argc, char** argv) {
    Arguments arguments;
    bool directory_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "--version") {
            const std::string text =
                argument == "--help" ? std::string(kUsage) : "korvante-plot " KORVANTE_VERSION "\n";
            frame::write_standard_output(text.data(), text.size());
            _exit(plot::kPlotOk);
        }
        if (argument == "-o") {
            if (i + 1 >= argc) refuse_arguments("-o needs a file name");
            if (!arguments.output.empty()) refuse_arguments("-o given twice");
            arguments.output = argv[++i];
            if (arguments.output.empty()) refuse_arguments("-o needs a file name");
        } else if (!argument.empty() && argument[0] == '-' && argument != "-") {
            refuse_arguments("unknown option '" + argument + "'");
        } else {
            if (directory_given) refuse_arguments("more than one directory: '" + argument + "'");
            if (argument.empty()) refuse_arguments("an empty directory name");
            arguments.directory = argument;
            directory_given = true;
        }
    }
    if (arguments.output == "-") arguments.output.clear();
    return arguments;
}

// True when `output` is named like one of the program's own files: the plot
// must never replace them, in the plotted directory or any other.
bool names_a_run_file(const std::string& output) {
    const std::size_t slash = output.rfind('/');
    const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    return name == "DATA.DAT" || name == "NODI.DAT" || name == "RESULTS.DAT" || name == "KORVANTE.LOG";
}

bool write_everything(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int write_image(const Arguments& arguments, const std::string& svg) {
    if (arguments.output.empty()) {
        if (write_everything(STDOUT_FILENO, svg)) return plot::kPlotOk;
        say("korvante-plot: cannot write the image to standard output\n");
        return plot::kPlotUnusableRun;
    }
    const int fd = open(arguments.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        say("korvante-plot: cannot create " + arguments.output + ": " + std::strerror(errno) + "\n");
        return plot::kPlotUnusableRun;
    }
    const bool written = write_everything(fd, svg);
    const bool closed = close(fd) == 0;
    if (written && closed) return plot::kPlotOk;
    say("korvante-plot: cannot write " + arguments.output + "\n");
    return plot::kPlotUnusableRun;
}

}  // namespace

int main(int argc, char** argv) {
    const Arguments arguments = read_arguments(argc, argv);
    if (names_a_run_file(arguments.output)) {
        say("korvante-plot: will not write an image named " + arguments.output +
            ", the name of a file of korvante\n");
        return plot::kPlotUsage;
    }
    std::string message;
    if (plot::check_run_files(arguments.directory, message) != plot::kPlotOk) {
        say(message);
        return plot::kPlotUnusableRun;
    }
    plot::PlotData data;
    if (plot::read_run_files(arguments.directory, data, message) != plot::kPlotOk) {
        say(message);
        return plot::kPlotUnusableRun;
    }
    return write_image(arguments, plot::plot_svg(data, "korvante: " + arguments.directory));
}
