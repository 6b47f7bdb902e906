// The plot tool's command line and its work, for korvante-plot's main and
// for the page, which runs it on the files it holds.
#pragma once

#include "frame/exit_status.h"

namespace plot {

// Obeys the command line: returns the exit status, or ends the process for
// --help, --version and wrong arguments.
frame::ExitStatus run_plot_tool(int argc, char** argv);

}  // namespace plot
