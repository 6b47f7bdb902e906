// The plot tool's command line and its work, for korvante-plot's main and
// for the page, which runs it on the files it holds.
#pragma once

#include "frame/exit_status.h"

namespace plot {

// Obeys the command line and returns the exit status; it never ends the
// process itself (the caller does, with the status), so that nothing of its
// own is alive when an in-process run of it ends.
frame::ExitStatus run_plot_tool(int argc, char** argv);

}  // namespace plot
