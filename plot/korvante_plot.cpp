/*
 * Hands the command line to run_plot_tool and returns its result.
 */
#include "plot/plot_tool.h"

int main(int argc, char** argv) { return plot::run_plot_tool(argc, argv); }
