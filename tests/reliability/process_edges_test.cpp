// The edges of a Unix process that the original platform does not have: a
// shell's file-size limit, a reader that has gone, signals the caller left
// ignored, and a fault while the program waits on a write that cannot finish.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "run_program.h"

namespace reliability {
namespace {

// Inputs of `points` data points and as many abscissae, with what an
// undisturbed run writes from them.
struct RunFiles {
    std::string data;
    std::string nodes;
    std::string log;  // one run record
    std::string results;
};

RunFiles reference_run(int points) {
    RunFiles ref;
    for (int i = 0; i < points; ++i) {
        ref.data += std::to_string(i) + " " + std::to_string(i % 7) + "\n";
        ref.nodes += std::to_string(i) + ".5\n";
    }
    ScratchDirectory directory;
    write_file(directory / "DATA.DAT", ref.data);
    write_file(directory / "NODI.DAT", ref.nodes);
    const Outcome outcome = run(directory.path());
    EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome.err;
    ref.log = read_file(directory / "KORVANTE.LOG");
    ref.results = read_file(directory / "RESULTS.DAT");
    return ref;
}

void write_inputs(const ScratchDirectory& directory, const RunFiles& ref) {
    write_file(directory / "DATA.DAT", ref.data);
    write_file(directory / "NODI.DAT", ref.nodes);
}

std::string line_200(const char* event) {
    return std::string("forrtl: error (200): program aborting due to ") + event + " event\r\r\n";
}

// Fills a pipe through a non-blocking write end until it takes no more;
// returns the bytes it took. The descriptor is left blocking again.
std::string fill_pipe(int write_end) {
    const int flags = fcntl(write_end, F_GETFL);
    fcntl(write_end, F_SETFL, flags | O_NONBLOCK);
    std::string taken;
    const std::string chunk(4096, 'p');
    for (std::size_t size = chunk.size(); size > 0; size /= 2) {
        while (::write(write_end, chunk.data(), size) == static_cast<ssize_t>(size))
            taken.append(chunk, 0, size);
    }
    fcntl(write_end, F_SETFL, flags);
    return taken;
}

// Everything a pipe holds now, through a non-blocking read end.
std::string drain_pipe(int read_end) {
    const int flags = fcntl(read_end, F_GETFL);
    fcntl(read_end, F_SETFL, flags | O_NONBLOCK);
    std::string taken;
    char block[8192];
    for (ssize_t n; (n = ::read(read_end, block, sizeof block)) > 0;)
        taken.append(block, static_cast<std::size_t>(n));
    fcntl(read_end, F_SETFL, flags);
    return taken;
}

// Waits until the process sits in a write(2), up to a few seconds.
bool wait_until_blocked_writing(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
    for (int attempt = 0; attempt < 500; ++attempt) {
        std::istringstream text(read_file(path));
        long number = -1;
        if (text >> number && number == SYS_write) return true;
#ifdef KORVANTE_TEST_EMULATOR
        // The emulated program's calls are the host's, numbered as the host
        // numbers them; the kernel's wait channel names the pipe write alike.
        if (read_file("/proc/" + std::to_string(pid) + "/wchan").find("pipe_write") != std::string::npos)
            return true;
#endif
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Whether the child ends within a few seconds; it is left to be reaped by
// its Child. One that does not is killed, so that the test fails instead of hanging.
bool ends_in_time(pid_t pid) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    return false;
}

// A shell's `ulimit -f` leaves SIGXFSZ at its default, which would end the
// process inside a record: the write past the limit is refused instead.
TEST(FileSizeLimit, AShellsUlimitIsARefusedWriteThatTakesBackTheRunRecord) {
    const RunFiles ref = reference_run(30);
    constexpr std::size_t kLimit = 512;  // "ulimit -f 1": one block of 512 bytes
    ASSERT_GT(ref.log.size(), kLimit);
    ScratchDirectory directory;
    write_inputs(directory, ref);
    Faults faults;
    faults.shell_prefix = "ulimit -f 1;";
    const Outcome outcome = run(directory.path(), faults);
    ASSERT_TRUE(outcome.exited) << "killed by signal " << outcome.signal;
    EXPECT_EQ(outcome.status, 38);
    const std::string expected =
        "forrtl: File too large\r\n" +
        severe_line(38, "error during write, unit 10, file " + (directory / "KORVANTE.LOG").string());
    EXPECT_EQ(outcome.err.substr(0, expected.size()), expected);
    EXPECT_EQ(read_file(directory / "KORVANTE.LOG"), "");
    EXPECT_FALSE(fs::exists(directory / "RESULTS.DAT"));
}

// A reader that has gone refuses the write, as the original platform does:
// the system's text, then 38 for the unit, never a silent death by SIGPIPE.
TEST(BrokenPipe, AGoneReaderIsARefusedWrite) {
    const RunFiles ref = reference_run(3);
    struct Case {
        const char* what;
        bool malformed_input;  // the read-error message goes to standard output
        bool results_fifo;     // RESULTS.DAT a FIFO with no reader
        std::string unit;
    } cases[] = {
        {"standard output", true, false, "unit -1, file CONOUT$"},
        {"RESULTS.DAT", false, true, "unit 31, file "},
    };
    for (const Case& c : cases) {
        ScratchDirectory directory;
        write_inputs(directory, ref);
        if (c.malformed_input) write_file(directory / "DATA.DAT", "0 zero\n");
        const fs::path results = directory / "RESULTS.DAT";
        if (c.results_fifo) {
            ASSERT_EQ(mkfifo(results.c_str(), 0666), 0);
        }
        int output[2];
        ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
        ::close(output[0]);  // the reader is gone before the program writes
        Faults faults;
        faults.standard_output = output[1];
        const Outcome outcome = run(directory.path(), faults);
        ::close(output[1]);
        ASSERT_TRUE(outcome.exited) << c.what << ": killed by signal " << outcome.signal;
        EXPECT_EQ(outcome.status, 38) << c.what;
        const std::string expected =
            "forrtl: Broken pipe\r\n" +
            severe_line(38, "error during write, " + c.unit + (c.results_fifo ? results.string() : ""));
        EXPECT_EQ(outcome.err.substr(0, expected.size()), expected) << c.what << "\n" << outcome.err;
        EXPECT_EQ(read_file(directory / "KORVANTE.LOG"), c.malformed_input ? "" : ref.log) << c.what;
    }
}

// The run blocked writing a log that is a FIFO of one page, then a console
// signal: at its default disposition the event ends the run; inherited as
// ignored (nohup, a background job) the run goes on once the log is drained.
TEST(InheritedSignals, IgnoredStayIgnoredDefaultEndTheRun) {
    const RunFiles ref = reference_run(100);
    struct Case {
        int signal_number;
        const char* event;
    } cases[] = {{SIGINT, "control-C"}, {SIGQUIT, "control-BREAK"}, {SIGHUP, "window-CLOSE"}};
    for (const Case& c : cases) {
        for (bool ignored : {false, true}) {
            const std::string context =
                std::string(strsignal(c.signal_number)) + (ignored ? ", ignored" : ", default");
            ScratchDirectory directory;
            write_inputs(directory, ref);
            const fs::path log_path = directory / "KORVANTE.LOG";
            ASSERT_EQ(mkfifo(log_path.c_str(), 0666), 0);
            const int drain = ::open(log_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(drain, 0);
            const int capacity = fcntl(drain, F_SETPIPE_SZ, 4096);
            ASSERT_LT(static_cast<std::size_t>(capacity), ref.log.size());
            Faults faults;
            if (ignored) faults.ignored_signals = {c.signal_number};
            Child child(directory.path(), faults);
            ASSERT_TRUE(wait_until_blocked_writing(child.pid())) << context;
            ASSERT_EQ(kill(child.pid(), c.signal_number), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Drained until the program closes the log, by its end or by its disconnection.
            std::string taken;
            char block[8192];
            for (int attempt = 0; attempt < 1000; ++attempt) {
                const ssize_t n = ::read(drain, block, sizeof block);
                if (n == 0) break;
                if (n > 0) {
                    taken.append(block, static_cast<std::size_t>(n));
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
            ::close(drain);
            ASSERT_TRUE(ends_in_time(child.pid())) << context;
            const Outcome outcome = child.wait();
            if (ignored) {
                EXPECT_TRUE(outcome.exited && outcome.status == 0)
                    << context << ": signal " << outcome.signal;
                EXPECT_EQ(outcome.err, "") << context;
                EXPECT_EQ(taken, ref.log) << context;
                EXPECT_EQ(read_file(directory / "RESULTS.DAT"), ref.results) << context;
            } else {
                EXPECT_FALSE(outcome.exited) << context;
                EXPECT_EQ(outcome.signal, c.signal_number) << context;
                EXPECT_EQ(outcome.err, line_200(c.event)) << context;
                EXPECT_EQ(taken, ref.log.substr(0, taken.size())) << context;
                EXPECT_FALSE(fs::exists(directory / "RESULTS.DAT")) << context;
            }
        }
    }
}

// A fault delivered while the main thread waits on a write that cannot finish
// (a full pipe nobody drains): diagnostic 157, and the end does not wait on
// that write again: the record it was writing is never written at all.
TEST(FaultWhileBlocked, WritingAFullPipeEndsWithoutWaitingOnItAgain) {
    const RunFiles ref = reference_run(3);
    for (bool results_fifo : {false, true}) {
        const std::string context = results_fifo ? "RESULTS.DAT a FIFO" : "standard output";
        ScratchDirectory directory;
        write_inputs(directory, ref);
        if (!results_fifo) write_file(directory / "DATA.DAT", "0 zero\n");  // the read-error message
        int read_end = -1;
        int write_end = -1;
        if (results_fifo) {
            const fs::path results = directory / "RESULTS.DAT";
            ASSERT_EQ(mkfifo(results.c_str(), 0666), 0);
            read_end = ::open(results.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            write_end = ::open(results.c_str(), O_WRONLY | O_CLOEXEC);
        } else {
            int ends[2];
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            read_end = ends[0];
            write_end = ends[1];
        }
        ASSERT_GE(read_end, 0);
        ASSERT_GE(write_end, 0);
        fcntl(read_end, F_SETPIPE_SZ, 4096);
        const std::string filled = fill_pipe(write_end);
        Faults faults;
        if (!results_fifo) faults.standard_output = write_end;
        Child child(directory.path(), faults);
        ::close(write_end);
        ASSERT_TRUE(wait_until_blocked_writing(child.pid())) << context;
        ASSERT_EQ(kill(child.pid(), SIGSEGV), 0);
        ASSERT_TRUE(ends_in_time(child.pid())) << context << ": the end waits on the full pipe";
        const Outcome outcome = child.wait();
        EXPECT_TRUE(outcome.exited) << context;
        EXPECT_EQ(outcome.status, 157) << context;
        EXPECT_EQ(first_line(outcome.err), "forrtl: severe (157): Program Exception - access violation")
            << context;
        EXPECT_EQ(drain_pipe(read_end), filled) << context;
        ::close(read_end);
        EXPECT_EQ(read_file(directory / "KORVANTE.LOG"), results_fifo ? ref.log : "") << context;
    }
}

}  // namespace
}  // namespace reliability
