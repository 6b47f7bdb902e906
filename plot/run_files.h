// Reading the files of one run of the program, with the program's own
// reader, for the plot. Nothing here writes or creates a file.
#pragma once

#include <cstdint>
#include <string>

#include "frame/exit_status.h"
#include "plot/plot_svg.h"

namespace plot {

// Checks that `directory` is a directory holding DATA.DAT, NODI.DAT and
// RESULTS.DAT, readable, before any of them is connected (the frame would end
// the process on a missing file with a diagnostic about the program's unit).
// Returns success, or unusable_run with `message` set.
frame::ExitStatus check_run_files(const std::string& directory, std::string& message);

// When a run would reject the inputs of `directory`, the located messages of
// korvante --check about them and the plot's own line saying so; empty when a
// run would read them.
std::string rejection_of_inputs(const std::string& directory);

// Reads the three files. The interpolated values are those of RESULTS.DAT;
// where it shows Infinity or NaN (texts the reader does not take as numbers)
// the value is the program's own KORVANTE at that abscissa. RESULTS.DAT must
// belong to the other two: same abscissae, values within their rounding.
// Returns success, or unusable_run with `message` set.
frame::ExitStatus read_run_files(const std::string& directory, PlotData& data, std::string& message);

// The platform's own text for an error number, as the plot's messages show it.
std::string system_error_text(std::uint32_t error);

// The directory as the picture's title names it: the path as given, unless
// it ends in "." or ".." (the default "." among them), which says nothing to
// whoever looks at the image; then the last component of its real path.
std::string directory_title_name(const std::string& directory);

}  // namespace plot
