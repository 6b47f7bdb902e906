// The end of reading at the capacity of 100 points: a huge input stops at
// its 101st record without being read further.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "run_program.h"

namespace reliability {
namespace {

const std::string kBoundsLine = "forrtl: severe (161): Program Exception - array bounds exceeded\r\r\n";

TEST(InputLimits, MillionLineDataStopsAtTheHundredAndFirstRecord) {
    ScratchDirectory directory;
    std::string lines;
    lines.reserve(4'000'000);
    for (int i = 0; i < 1'000'000; ++i) lines += "1 2\n";
    write_file(directory / "DATA.DAT", lines);
    write_file(directory / "NODI.DAT", "1\n");
    const Outcome outcome = run(directory.path());
    EXPECT_EQ(outcome.status, 161);
    EXPECT_EQ(outcome.err.rfind(kBoundsLine, 0), 0u) << outcome.err;
    EXPECT_FALSE(fs::exists(directory / "KORVANTE.LOG"));
    EXPECT_FALSE(fs::exists(directory / "RESULTS.DAT"));
}

// Through a named pipe the bytes the program takes can be counted: the
// writer gets rid of at most what the program read plus what the pipe holds.
TEST(InputLimits, EndlessDataIsReadNoFurtherThanOneBlockPastTheHundredthRecord) {
    ScratchDirectory directory;
    const fs::path pipe_path = directory / "DATA.DAT";
    ASSERT_EQ(mkfifo(pipe_path.c_str(), 0666), 0);
    write_file(directory / "NODI.DAT", "1\n");
    const int writer = ::open(pipe_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const long pipe_capacity = fcntl(writer, F_GETPIPE_SZ);
    ASSERT_GT(pipe_capacity, 0);

    Child child(directory.path(), {});
    const std::string line = "1 2\n";
    std::size_t accepted = 0;
    // Feed lines while the program lives; a million lines would be 4 MB.
    for (int lines = 0; lines < 1'000'000;) {
        const ssize_t n = ::write(writer, line.data(), line.size());
        if (n == static_cast<ssize_t>(line.size())) {
            accepted += line.size();
            ++lines;
            continue;
        }
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid != 0)
            break;
        usleep(1000);
    }
    const Outcome outcome = child.wait();
    ::close(writer);
    EXPECT_EQ(outcome.status, 161);
    EXPECT_EQ(outcome.err.rfind(kBoundsLine, 0), 0u) << outcome.err;
    // 100 records of 4 bytes, the read-ahead of one 8192-byte block, and the pipe.
    EXPECT_LE(accepted, 2 * 8192u + static_cast<std::size_t>(pipe_capacity)) << accepted << " bytes taken";
    EXPECT_FALSE(fs::exists(directory / "KORVANTE.LOG"));
}

// A line longer than the memory the program may have: the buffer cannot
// grow, and the run ends with the diagnostic for memory that cannot be had,
// not as for malformed input; the check forecasts the same stop.
TEST(InputLimits, LineLongerThanTheMemoryIsInsufficientMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
#endif
    ScratchDirectory directory;
    constexpr std::size_t kLine = 96u << 20;
    std::string line = "1 2";
    line.resize(kLine, ' ');
    write_file(directory / "DATA.DAT", "0 1\n" + line + "\n");
    write_file(directory / "NODI.DAT", "1\n");
    // With the memory it needs, the line is read.
    const Outcome good = run(directory.path());
    EXPECT_EQ(good.status, 0) << good.err;
    fs::remove(directory / "KORVANTE.LOG");
    fs::remove(directory / "RESULTS.DAT");

    KORVANTE_SKIP_UNDER_EMULATION(
        "the emulator does not pass an address-space limit on to the host, "
        "where it would bind the emulator's own reservations");
    Faults faults;
    faults.address_space_limit = 64u << 20;
    faults.env = {"FOR_DISABLE_STACK_TRACE=1"};
    const Outcome outcome = run(directory.path(), faults);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 41) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, severe_line(41, "insufficient virtual memory"));
    EXPECT_FALSE(fs::exists(directory / "KORVANTE.LOG"));

    support::Launch check = launch_of(directory.path(), faults);
    check.argv.push_back("--check");
    const Outcome checked = support::run(check);
    EXPECT_EQ(checked.status, 1);
    // The check reads no further: past a line it cannot hold there is no
    // next line to go on from.
    EXPECT_EQ(checked.err, "DATA.DAT:2: error: the line is too long to be read in memory\n");
    EXPECT_NE(
        checked.out.find("a run stops with status 41: line 2 of DATA.DAT is too long to be read in memory"),
        std::string::npos)
        << checked.out;

    // The same line past the 100th record, where the check reads for errors
    // alone.
    std::string hundred;
    for (int k = 0; k < 100; ++k) hundred += std::to_string(k) + " 1\n";
    write_file(directory / "DATA.DAT", hundred + line + "\n");
    const Outcome past = support::run(check);
    EXPECT_EQ(past.status, 1);
    EXPECT_EQ(past.err,
              "DATA.DAT:101: error: more than 100 data points: a run reads at most 100\n"
              "DATA.DAT:101: error: the line is too long to be read in memory\n");
}

}  // namespace
}  // namespace reliability
