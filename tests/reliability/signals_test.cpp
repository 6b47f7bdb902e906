// Console events and SIGTERM while the program is blocked reading a DATA.DAT
// that is a named pipe.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include "run_program.h"

namespace reliability {
namespace {

struct EventCase {
    int signal_number;
    const char* event;  // the insert of diagnostic 200, or nullptr: no diagnostic
};

TEST(Signals, WhileBlockedReadingAPipe) {
    const EventCase cases[] = {
        {SIGINT, "control-C"},
        {SIGQUIT, "control-BREAK"},
        {SIGHUP, "window-CLOSE"},
        {SIGTERM, nullptr},  // the shut-down event: not handled, the default action
    };
    for (const EventCase& c : cases) {
        ScratchDirectory directory;
        const fs::path pipe_path = directory / "DATA.DAT";
        ASSERT_EQ(mkfifo(pipe_path.c_str(), 0666), 0);
        write_file(directory / "NODI.DAT", "1\n");
        // A writer that holds the FIFO open and writes nothing: the run waits
        // in its read.
        const int writer = ::open(pipe_path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        Child child(directory.path(), {});
        ASSERT_TRUE(wait_until_open(child.pid(), pipe_path)) << strsignal(c.signal_number);
        // Give it the moment to reach the read that blocks.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(kill(child.pid(), c.signal_number), 0);
        const Outcome outcome = child.wait();
        ::close(writer);
        const std::string name = strsignal(c.signal_number);
        EXPECT_FALSE(outcome.exited) << name << ": the caller must see an interrupted run";
        EXPECT_EQ(outcome.signal, c.signal_number) << name;
        const std::string expected =
            c.event == nullptr
                ? ""
                : std::string("forrtl: error (200): program aborting due to ") + c.event + " event\r\r\n";
        EXPECT_EQ(outcome.err, expected) << name;  // no traceback
        EXPECT_EQ(outcome.out, "") << name;
        EXPECT_FALSE(fs::exists(directory / "KORVANTE.LOG")) << name;
        EXPECT_FALSE(fs::exists(directory / "RESULTS.DAT")) << name;
    }
}

// Control-C while the main thread is stuck writing the log (a named pipe
// that nobody drains): every record the pipe took is whole, none is torn or
// written twice, and the process still ends by the signal.
TEST(Signals, WhileBlockedWritingTheLogEveryRecordTakenIsWhole) {
    std::string data;
    std::string nodes;
    for (int i = 0; i < 100; ++i) {
        data += std::to_string(i) + " " + std::to_string(i % 7) + "\n";
        nodes += std::to_string(i) + ".5\n";
    }
    ScratchDirectory reference_directory;
    write_file(reference_directory / "DATA.DAT", data);
    write_file(reference_directory / "NODI.DAT", nodes);
    ASSERT_EQ(run(reference_directory.path()).status, 0);
    const std::string record = read_file(reference_directory / "KORVANTE.LOG");

    ScratchDirectory directory;
    write_file(directory / "DATA.DAT", data);
    write_file(directory / "NODI.DAT", nodes);
    const fs::path log_path = directory / "KORVANTE.LOG";
    ASSERT_EQ(mkfifo(log_path.c_str(), 0666), 0);
    const int drain = ::open(log_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(drain, 0);
    const int capacity = fcntl(drain, F_SETPIPE_SZ, 4096);
    ASSERT_GE(capacity, 4096);
    ASSERT_GT(record.size(), static_cast<std::size_t>(capacity)) << "the record must not fit the pipe";

    Child child(directory.path(), {});
    // Stuck once the pipe cannot take the next record.
    int queued = 0;
    for (int attempt = 0; attempt < 500 && queued + 300 < capacity; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ioctl(drain, FIONREAD, &queued);
    }
    ASSERT_GT(queued + 300, capacity) << "the program never filled the pipe";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(kill(child.pid(), SIGINT), 0);
    const Outcome outcome = child.wait();
    EXPECT_EQ(outcome.signal, SIGINT);
    EXPECT_EQ(outcome.err, "forrtl: error (200): program aborting due to control-C event\r\r\n");

    std::string taken;
    char block[8192];
    for (ssize_t n; (n = ::read(drain, block, sizeof block)) > 0;)
        taken.append(block, static_cast<std::size_t>(n));
    ::close(drain);
    ASSERT_FALSE(taken.empty());
    EXPECT_LT(taken.size(), record.size());
    EXPECT_EQ(taken, record.substr(0, taken.size())) << "records torn or written twice";
    EXPECT_EQ(taken.substr(taken.size() - 2), "\r\n") << "a half record reached the log";
    EXPECT_FALSE(fs::exists(directory / "RESULTS.DAT"));
}

}  // namespace
}  // namespace reliability
