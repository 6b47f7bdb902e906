// Another program appending to KORVANTE.LOG while runs write their records
// (a shell's >>, which takes no lock): every line it appends is kept, also
// when a write of the run is refused meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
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

TEST(LogBesideAnAppender, KeepsEveryLineTheOtherProgramAppends) {
    std::string record;  // one undisturbed run's record
    {
        ScratchDirectory directory;
        write_large_inputs(directory.path());
        ASSERT_EQ(run(directory.path()).status, 0);
        record = read_file(directory / "KORVANTE.LOG");
    }
    const std::vector<std::string> record_lines = lines_of(record);
    const std::set<std::string> known_lines(record_lines.begin(), record_lines.end());

    ScratchDirectory directory;
    write_large_inputs(directory.path());
    const fs::path log = directory / "KORVANTE.LOG";
    write_file(log, "");
    std::atomic<bool> done{false};
    std::atomic<int> appended{0};
    std::thread appender([&] {
        // As `echo ... >> KORVANTE.LOG` does it: open, one write, close.
        while (!done.load()) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0) break;
            const std::string line = "appended " + std::to_string(appended.load()) + "\r\n";
            if (::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) ++appended;
            ::close(fd);
        }
    });
    constexpr int kWholeRuns = 10;
    constexpr int kRefusedRuns = 5;
    int refused = 0;
    for (int i = 0; i < kWholeRuns; ++i) EXPECT_EQ(run(directory.path()).status, 0);
    // Each refused in the middle of its record, the other program's lines
    // coming between this run's.
    for (int i = 0; i < kRefusedRuns; ++i) {
        Faults faults;
        faults.file_size_limit = fs::file_size(log) + record.size() / 2;
        refused += run(directory.path(), faults).status == 38 ? 1 : 0;
    }
    done.store(true);
    appender.join();
    EXPECT_EQ(refused, kRefusedRuns);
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
            EXPECT_EQ(known_lines.count(line), 1u) << "not a whole line of a run record: " << line;
            ours.push_back(line);
        }
    }
    for (std::size_t n = 0; n < seen.size(); ++n) EXPECT_TRUE(seen[n]) << "lost: appended " << n;
    // The whole runs' records, line for line, before whatever the refused
    // runs left among the other program's lines.
    ASSERT_GE(ours.size(), kWholeRuns * record_lines.size());
    for (std::size_t i = 0; i < kWholeRuns * record_lines.size(); ++i)
        ASSERT_EQ(ours[i], record_lines[i % record_lines.size()]) << "line " << i;
}

}  // namespace
}  // namespace reliability
