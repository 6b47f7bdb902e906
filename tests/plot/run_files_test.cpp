// The plot's reading of a run's files in this process, where the platform's
// planned failures reach it.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "frame/exit_status.h"
#include "frame/platform_files.h"
#include "plot/run_files.h"
#include "program/run_facts.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace {

// A close refused after the plot read a file: said as an unreadable file is,
// with the platform's text, and the unit is free again for the next reading.
TEST(RunFiles, FileWhoseCloseIsRefusedIsNamedNotDiagnosed) {
    support::ScratchDirectory scratch;
    support::write_file(scratch / program::kDataFile, "0 1\n1 3\n2 9\n");
    support::write_file(scratch / program::kAbscissaFile, "1.5\n");
    support::write_file(scratch / program::kResultsFile, "   1.500000       5.500000    \r\n");
    const std::string directory = scratch.path().string();
    const char* const names[] = {program::kDataFile, program::kAbscissaFile, program::kResultsFile};
    for (int passing = 0; passing < 3; ++passing) {
        frame::platform::plan_file_failure(frame::platform::FileCall::close, EIO, passing);
        plot::PlotData data;
        std::string message;
        EXPECT_EQ(plot::read_run_files(directory, data, message), frame::exit_status::unusable_run);
        EXPECT_EQ(message, std::string("korvante-plot: cannot read ") + names[passing] + " in " + directory +
                               ": Input/output error\n");
    }
    plot::PlotData data;
    std::string message;
    EXPECT_EQ(plot::read_run_files(directory, data, message), frame::exit_status::success) << message;
    EXPECT_EQ(data.XI.size(), 1u);
}

}  // namespace
