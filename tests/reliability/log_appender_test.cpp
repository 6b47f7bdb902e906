// Another program appending to KORVANTE.LOG beside the runs (a shell's >>,
// which takes no lock): every line it appends is kept, also when a write of
// a run is refused.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"

namespace reliability {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", from)) {
        lines.push_back(text.substr(from, at - from));
        from = at + 2;
    }
    if (from < text.size()) lines.push_back(text.substr(from));  // a line without its end
    return lines;
}

void write_large_inputs(const fs::path& directory) {
    std::string data;
    std::string nodes;
    for (int i = 0; i < 100; ++i) {
        data += std::to_string(i) + " " + std::to_string(i % 7) + "\n";
        nodes += std::to_string(i) + ".5\n";
    }
    write_file(directory / "DATA.DAT", data);
    write_file(directory / "NODI.DAT", nodes);
}

// One undisturbed run's record.
std::string record_of_a_run() {
    ScratchDirectory directory;
    write_large_inputs(directory.path());
    EXPECT_EQ(run(directory.path()).status, 0);
    return read_file(directory / "KORVANTE.LOG");
}

// A line appended as `echo ... >> KORVANTE.LOG` does it: open, one write, close.
bool append_line(const fs::path& log, const std::string& line) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return false;
    const bool whole = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return whole;
}

// The other program appends all the while the runs write their records: not
// one of its lines may be lost or doubled, and each run's record is there
// whole, line for line, its lines in order among the other program's.
TEST(LogBesideAnAppender, KeepsEveryLineTheOtherProgramAppends) {
    const std::string record = record_of_a_run();
    const std::vector<std::string> record_lines = lines_of(record);

    ScratchDirectory directory;
    write_large_inputs(directory.path());
    const fs::path log = directory / "KORVANTE.LOG";
    write_file(log, "");
    std::atomic<bool> done{false};
    std::atomic<bool> stopped{false};
    std::atomic<int> appended{0};
    std::thread appender([&] {
        while (!done.load() && append_line(log, "appended " + std::to_string(appended.load()) + "\r\n"))
            ++appended;
        stopped.store(true);
    });
    // The other program is under way before the first run starts.
    while (appended.load() == 0 && !stopped.load()) std::this_thread::yield();
    constexpr int kRuns = 10;
    for (int i = 0; i < kRuns; ++i) EXPECT_EQ(run(directory.path()).status, 0);
    done.store(true);
    appender.join();
    ASSERT_GT(appended.load(), 0);

    std::vector<bool> seen(static_cast<std::size_t>(appended.load()), false);
    std::vector<std::string> ours;
    for (const std::string& line : lines_of(read_file(log))) {
        if (line.rfind("appended ", 0) == 0) {
            const auto n = static_cast<std::size_t>(std::stoi(line.substr(9)));
            ASSERT_LT(n, seen.size()) << line;
            EXPECT_FALSE(seen[n]) << "appended twice: " << line;
            seen[n] = true;
        } else {
            ours.push_back(line);
        }
    }
    for (std::size_t n = 0; n < seen.size(); ++n) EXPECT_TRUE(seen[n]) << "lost: appended " << n;
    ASSERT_EQ(ours.size(), kRuns * record_lines.size());
    for (std::size_t i = 0; i < ours.size(); ++i)
        ASSERT_EQ(ours[i], record_lines[i % record_lines.size()]) << "line " << i;
}

// Runs refused in the middle of their record, each after a line the other
// program appended since the run before: every refused run takes back its
// own part record and nothing else, so the log holds exactly the other
// program's lines and the whole runs' records. The first limit is reached by
// the other program's line itself, so that nothing of that run reaches the
// log. (Lines the other program appends among a refused run's own lines are
// the frame's tests'.)
TEST(LogBesideAnAppender, RefusedRunsTakeBackTheirPartRecordOnly) {
    const std::string record = record_of_a_run();

    ScratchDirectory directory;
    write_large_inputs(directory.path());
    const fs::path log = directory / "KORVANTE.LOG";
    write_file(log, "");
    std::string expected;
    constexpr int kRefusedRuns = 5;
    for (int i = 0; i < kRefusedRuns; ++i) {
        const std::string line = "appended between runs " + std::to_string(i) + "\r\n";
        ASSERT_TRUE(append_line(log, line));
        expected += line;
        Faults faults;
        faults.file_size_limit = expected.size() + record.size() * static_cast<std::size_t>(i) / kRefusedRuns;
        EXPECT_EQ(run(directory.path(), faults).status, 38) << "run " << i;
        ASSERT_EQ(read_file(log), expected) << "after run " << i;
    }
    ASSERT_EQ(run(directory.path()).status, 0);
    ASSERT_TRUE(append_line(log, "appended last\r\n"));
    EXPECT_EQ(read_file(log), expected + record + "appended last\r\n");
}

}  // namespace
}  // namespace reliability
