// The check of bytes in memory is the check of the file that holds them:
// the same messages, the same forecast, the same count of values read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/check_bytes.h"
#include "check/check_mode.h"
#include "tests/support/scratch.h"

namespace {

// The lines of `messages` about `label`. Warnings about the points
// themselves (none at all, equal abscissae) are the data's, not the
// reading's: the check of bytes leaves them to the whole check.
std::string lines_of(std::string_view messages, const std::string& label) {
    std::string kept;
    while (!messages.empty()) {
        const std::size_t end = messages.find('\n') + 1;
        const std::string_view line = messages.substr(0, end);
        const bool about_points = line.find(" has the abscissa ") != std::string_view::npos ||
                                  line.find("no data points") != std::string_view::npos;
        if (line.rfind(label + ":", 0) == 0 && !about_points) kept += line;
        messages.remove_prefix(end);
    }
    return kept;
}

TEST(CheckBytes, SaysWhatTheCheckOfTheFileSays) {
    const std::vector<std::string> inputs = {
        "0 1\n1 3\n2 9\n",  // read as written
        "x y\n0 1\n",       // a read that fails, with its note
        "0 1\n,\n2 3\n",    // a null value, a value left on a line
        "0 1\n2\n3 4\n",    // a point split across lines
        "0 1\n3\n",         // the file ends inside a read
        "\xEF\xBB\xBF"
        "0 1\r\n",                       // a byte order mark
        "",                              // nothing at all
        std::string(40, ' ') + "1 2\n",  // blanks before one point
    };
    std::string many;
    for (int i = 0; i < 101; ++i) many += std::to_string(i) + " 1\n";
    std::vector<std::string> all = inputs;
    all.push_back(many);  // the 101st point: the bounds fault
    for (const std::string& data : all) {
        SCOPED_TRACE(testing::PrintToString(data));
        support::ScratchDirectory dir;
        dir.write("DATA.DAT", data);
        dir.write("NODI.DAT", "x\n");  // refused: no results to judge
        const program::CheckOutcome file = program::check_input_files(dir.path().string());
        const std::string expected = lines_of(file.messages, "DATA.DAT");

        static program::check::Messages messages;
        static program::check::StoredValues stored;
        messages.clear();
        const program::check::BytesReading bytes =
            program::check::check_bytes(program::check::kDataShape, data, messages, stored);
        EXPECT_EQ(lines_of(messages, "DATA.DAT"), expected);
        EXPECT_EQ(bytes.input.forecast, file.data.forecast);
        EXPECT_EQ(bytes.input.values_read, file.data.values_read);
        EXPECT_EQ(stored.count, file.data.values_read);
        EXPECT_EQ(program::check::read_as_written(bytes),
                  expected.empty() && file.data.forecast == program::InputForecast::read);
    }
}

}  // namespace
