// The cases that only the Windows program has, run under Wine: the control-C
// end, a fault passed on to the platform, the full 32-bit exit statuses, the
// traceback's image and address columns, the system texts of refused
// connections, and the sharing rule against another Windows process.
//
// Built for Linux with KORVANTE_WINE (the Wine stand-in for korvante, which
// also runs other Windows programs), WINE_HELPER_EXE and KORVANTE_EXE defined.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

using Folder = support::ScratchDirectory;
using Ended = support::Outcome;

struct Launch {
    std::vector<std::string> args;  // empty: korvante.exe
    std::vector<std::string> env;   // NAME=value added to the environment
    bool unprivileged = false;      // as the user that permission bits hold back
    bool stdin_pipe = false;
};

// A run of the Wine stand-in in `folder`, in a folder the unprivileged user
// may use too. The streams go to files: processes that Wine starts for
// itself may inherit them and live on.
class Process : public support::Child {
public:
    Process(const Folder& folder, const Launch& launch)
        : support::Child(launch_of(folder, launch)) {}
    Ended wait() { return finish(); }

private:
    static support::Launch launch_of(const Folder& folder, const Launch& launch) {
        folder.open_to_everyone();
        support::Launch child;
        child.argv = {KORVANTE_WINE};
        child.argv.insert(child.argv.end(), launch.args.begin(), launch.args.end());
        child.directory = folder.path();
        child.env = launch.env;
        child.unprivileged = launch.unprivileged;
        child.input = launch.stdin_pipe ? support::Input::pipe : support::Input::null;
        child.capture = support::Capture::files;
        return child;
    }
};

Ended run_in(const Folder& folder, const Launch& launch = {}) {
    Process process(folder, launch);
    return process.wait();
}

// The full 32-bit status of korvante.exe, read by a Windows process.
std::string full_status(const Folder& folder, const std::vector<std::string>& env = {}) {
    Launch launch;
    launch.args = {WINE_HELPER_EXE, "status", "status.txt", KORVANTE_EXE};
    launch.env = env;
    Ended run = run_in(folder, launch);
    EXPECT_EQ(run.status, 0) << run.err;
    return folder.read("status.txt");
}

std::string records_of_pairs(int count) {
    std::string text;
    for (int k = 0; k < count; ++k) text += std::to_string(k) + " 1\n";
    return text;
}

const char kWorkedResults[] = "   1.500000       5.500000    \r\n";

void write_worked_example(const Folder& folder) {
    folder.write("DATA.DAT", "0 1\n1 3\n2 9\n");
    folder.write("NODI.DAT", "1.5\n");
}

// Waits until the program has the FIFO open: then an open for writing that
// does not wait succeeds.
bool wait_for_reader(const std::string& fifo) {
    for (int tries = 0; tries < 600; ++tries) {
        int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(WineEndToEnd, ControlCEndsTheRunWithTheControlCExitStatus) {
    Folder folder;
    // A data file that never ends: the program waits in its first read.
    ASSERT_EQ(mkfifo(folder.at("DATA.DAT").c_str(), 0666), 0);
    folder.write("NODI.DAT", "1\n");
    Process process(folder, Launch{});
    ASSERT_TRUE(wait_for_reader(folder.at("DATA.DAT")));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the read
    kill(process.pid(), SIGINT);
    Ended run = process.wait();
    EXPECT_EQ(run.status, 0x3A);  // 0xC000013A, as far as Wine keeps it
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "forrtl: error (200): program aborting due to control-C event\r\r\n");
    EXPECT_FALSE(folder.has("KORVANTE.LOG"));
    EXPECT_FALSE(folder.has("RESULTS.DAT"));
}

TEST(WineEndToEnd, IgnoredExceptionsEndWithTheFaultsOwnCode) {
    Folder folder;
    folder.write("DATA.DAT", records_of_pairs(101));
    folder.write("NODI.DAT", "1\n");
    // The program's own end: the fault's code, as a Windows parent reads it.
    EXPECT_EQ(full_status(folder, {"FOR_IGNORE_EXCEPTIONS=yes"}), "C000008C");
    // What the Wine loader then passes on to a Linux parent is Wine's own
    // (on a loaded machine it has been seen to pass on 0), so this run is
    // judged by what the program itself writes: nothing.
    Launch launch;
    launch.env = {"FOR_IGNORE_EXCEPTIONS=yes"};
    Ended run = run_in(folder, launch);
    EXPECT_EQ(run.err.find("forrtl"), std::string::npos) << run.err;
    EXPECT_FALSE(folder.has("KORVANTE.LOG"));
    EXPECT_FALSE(folder.has("RESULTS.DAT"));
}

TEST(WineEndToEnd, ExitStatusesKeepAllThirtyTwoBits) {
    struct Case {
        const char* what;
        std::string data;
        bool with_abscissae;
        const char* status;
    } cases[] = {
        {"normal end", "0 1\n1 3\n2 9\n", true, "00000000"},
        {"read-error stop", "0 1\n1 x\n", true, "00000001"},
        {"missing abscissa file", "0 1\n", false, "C000001D"},
        {"more than 100 records", records_of_pairs(101), true, "C00000A1"},
    };
    for (const Case& c : cases) {
        Folder folder;
        folder.write("DATA.DAT", c.data);
        if (c.with_abscissae) folder.write("NODI.DAT", "1.5\n");
        EXPECT_EQ(full_status(folder), c.status) << c.what;
    }
}

// The diagnostic line, the header, frame lines naming the image with the
// absolute 8-digit code address, the empty line and the note.
TEST(WineEndToEnd, TracebackNamesTheImageWithAbsoluteAddresses) {
    Folder folder;
    folder.write("NODI.DAT", "1\n");
    Ended run = run_in(folder);
    EXPECT_EQ(run.status, 29);
    std::vector<std::string> lines;
    std::istringstream in(run.err);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 5u) << run.err;
    EXPECT_EQ(lines[0],
              "forrtl: severe (29): file not found, unit 11, file " + folder.at("DATA.DAT") + "\r\r");
    EXPECT_EQ(lines[1], "Image              PC        Routine            Line        Source             \r");
    // Image in 17 columns, the address, then routine, line and source unknown.
    const std::regex frame_line("(.{17})  ([0-9A-F]{8})  Unknown {15}Unknown  Unknown\r");
    std::size_t k = 2;
    int program_frames = 0;
    for (; k < lines.size() && lines[k] != "\r"; ++k) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[k], match, frame_line)) << lines[k];
        const std::string image = match[1].str().substr(0, match[1].str().find_last_not_of(' ') + 1);
        if (image == "korvante.exe") {
            ++program_frames;
            // The image loads at its preferred base; its code lies above it.
            EXPECT_GE(std::stoul(match[2], nullptr, 16), 0x00400000ul) << lines[k];
        }
    }
    EXPECT_GE(program_frames, 3) << run.err;
    EXPECT_LE(k - 2, 20u);
    ASSERT_EQ(k + 2, lines.size()) << run.err;
    EXPECT_EQ(lines[k + 1], "Incrementally linked image--PC correlation disabled.\r");
}

// The fault is raised inside the system, but the frames shown begin at the
// failed check in the program.
TEST(WineEndToEnd, BoundsFaultTracebackStartsAtTheCheck) {
    Folder folder;
    folder.write("DATA.DAT", records_of_pairs(101));
    folder.write("NODI.DAT", "1\n");
    Ended run = run_in(folder);
    EXPECT_EQ(run.status, 0xA1);
    const std::string start =
        "forrtl: severe (161): Program Exception - array bounds exceeded\r\r\n"
        "Image              PC        Routine            Line        Source             \r\n"
        "korvante.exe       00";
    EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
}

// As a user that permission bits hold back (root writes read-only files),
// who runs a copy of korvante.exe it can reach.
TEST(WineEndToEnd, RefusedConnectionsShowTheSystemTextAndTheFullPath) {
    KORVANTE_SKIP_UNLESS_PRIVILEGES_CAN_BE_DROPPED();
    support::ReachableCopies image;
    Launch unprivileged;
    unprivileged.args = {image.add(KORVANTE_EXE).string()};
    unprivileged.unprivileged = true;
    unprivileged.env = {"FOR_DISABLE_STACK_TRACE=TRUE"};
    {
        Folder folder;
        write_worked_example(folder);
        folder.write("RESULTS.DAT", "old results\r\n");
        chmod(folder.at("RESULTS.DAT").c_str(), 0444);
        Ended run = run_in(folder, unprivileged);
        EXPECT_EQ(run.status, 38);
        EXPECT_EQ(run.err,
                  "forrtl: Access denied.\r\n"
                  "forrtl: severe (38): error during write, unit 31, file " +
                      folder.at("RESULTS.DAT") + "\r\r\n");
        EXPECT_EQ(folder.read("RESULTS.DAT"), "old results\r\n");
        EXPECT_EQ(folder.read("KORVANTE.LOG").rfind(" DATA SET:DATA.DAT", 0), 0u);
    }
    {
        // Connected for reading only, then its first record is refused.
        Folder folder;
        write_worked_example(folder);
        folder.write("KORVANTE.LOG", "old run\r\n");
        chmod(folder.at("KORVANTE.LOG").c_str(), 0444);
        Ended run = run_in(folder, unprivileged);
        EXPECT_EQ(run.status, 38);
        EXPECT_EQ(run.err,
                  "forrtl: Access denied.\r\n"
                  "forrtl: severe (38): error during write, unit 10, file " +
                      folder.at("KORVANTE.LOG") + "\r\r\n");
        EXPECT_EQ(folder.read("KORVANTE.LOG"), "old run\r\n");
        EXPECT_FALSE(folder.has("RESULTS.DAT"));
    }
    {
        Folder folder;
        write_worked_example(folder);
        fs::create_directory(folder.path() / "RESULTS.DAT");
        Ended run = run_in(folder, unprivileged);
        EXPECT_EQ(run.status, 9);
        EXPECT_EQ(run.err, "forrtl: severe (9): permission to access file denied, unit 31, file " +
                               folder.at("RESULTS.DAT") + "\r\r\n");
    }
    {
        Folder folder;
        write_worked_example(folder);
        chmod(folder.at("DATA.DAT").c_str(), 0444);
        Ended run = run_in(folder, unprivileged);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(folder.read("RESULTS.DAT"), kWorkedResults);
    }
}

// A Linux path as the program sees it: on drive Z:, with backslashes.
std::string wine_path(const std::string& path) {
    std::string out = "Z:" + path;
    for (char& c : out) {
        if (c == '/') c = '\\';
    }
    return out;
}

// The error stream's redirection and the diagnostic log are files the program
// opens itself: they hold its own bytes, Windows paths included.
TEST(WineEndToEnd, DiagnosticsGoToTheFilesTheEnvironmentNames) {
    Folder folder;
    folder.write("NODI.DAT", "1\n");
    const std::string line =
        "forrtl: severe (29): file not found, unit 11, file " + wine_path(folder.at("DATA.DAT")) + "\r\r\n";
    Launch launch;
    launch.env = {"FORT0=" + folder.at("fort0.txt"), "FOR_DISABLE_STACK_TRACE=yes"};
    for (int run_number = 0; run_number < 2; ++run_number) {
        Ended run = run_in(folder, launch);
        EXPECT_EQ(run.status, 29);
        EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(folder.read("fort0.txt"), line + line);

    launch.env = {"FOR_DIAGNOSTIC_LOG_FILE=" + folder.at("diag.log"), "FOR_DISABLE_DIAGNOSTIC_DISPLAY=1"};
    Ended run = run_in(folder, launch);
    EXPECT_EQ(run.status, 29);
    EXPECT_EQ(run.err, "");
    const std::string log = folder.read("diag.log");
    EXPECT_EQ(log.rfind(line, 0), 0u) << log;
    EXPECT_NE(log.find("\r\nIncrementally linked image--PC correlation disabled.\r\n"), std::string::npos)
        << log;
}

// Runs `launch` in `folder` while another Windows process holds the file
// `name` open for writing (others may read).
Ended run_while_file_held(const Folder& folder, const Launch& launch, const char* name) {
    Launch holder;
    holder.args = {WINE_HELPER_EXE, "hold", name};
    holder.stdin_pipe = true;
    Process held(folder, holder);
    // Its console output is in text mode: "held" and CR LF.
    for (int tries = 0; tries < 600 && held.output_so_far() != "held\r\n"; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(held.output_so_far(), "held\r\n");
    Ended run = run_in(folder, launch);
    held.close_input();
    EXPECT_EQ(held.wait().status, 0);
    return run;
}

Ended run_while_data_file_held(const Folder& folder, const Launch& launch) {
    return run_while_file_held(folder, launch, "DATA.DAT");
}

TEST(WineEndToEnd, DataFileHeldForWritingByAnotherProcessIsASharingViolation) {
    Folder folder;
    write_worked_example(folder);
    Launch launch;
    launch.env = {"FOR_DISABLE_STACK_TRACE=1"};
    Ended run = run_while_data_file_held(folder, launch);
    EXPECT_EQ(run.status, 30);
    EXPECT_EQ(run.err,
              "forrtl: Sharing violation.\r\n"
              "forrtl: severe (30): open failure, unit 11, file " +
                  folder.at("DATA.DAT") + "\r\r\n");
    EXPECT_FALSE(folder.has("KORVANTE.LOG"));
}

// korvante --check looks at a file another process holds for writing as a
// run's open would meet it, without holding it: it foresees the run's
// sharing violation, its status and its first line, as the run itself shows
// them here.
TEST(WineEndToEnd, CheckForeseesADataFileHeldForWriting) {
    Folder folder;
    write_worked_example(folder);
    Launch check;
    check.args = {KORVANTE_EXE, "--check"};
    Ended checked = run_while_data_file_held(folder, check);
    EXPECT_EQ(checked.status, 1) << checked.err;
    EXPECT_EQ(
        checked.err,
        "DATA.DAT: error: another program holds a lock on it, which a run's open meets: a run stops with "
        "status 30\n"
        "DATA.DAT: note: a run's first message: forrtl: Sharing violation.\n");
    EXPECT_EQ(checked.out,
              "DATA.DAT: a run cannot open it\nNODI.DAT: a run reads 1 abscissa\n"
              "a run stops with status 30: it cannot open DATA.DAT\n");
    EXPECT_FALSE(folder.has("KORVANTE.LOG"));
    // Let go of, the file is checked as a run would read it.
    Ended free = run_in(folder, check);
    EXPECT_EQ(free.status, 0) << free.err;
    EXPECT_EQ(free.out,
              "DATA.DAT: a run reads 3 data points\nNODI.DAT: a run reads 1 abscissa\n"
              "RESULTS.DAT: 1 result; correct digits 7: 1\n"
              "a run reads both files and runs normally\n");
}

// RESULTS.DAT held by another process: the run records its log, then
// meets the sharing violation; the check names that status and that first
// line.
TEST(WineEndToEnd, CheckForeseesAResultsFileHeldForWriting) {
    Folder folder;
    write_worked_example(folder);
    folder.write("RESULTS.DAT", "older\r\n");
    Launch check;
    check.args = {KORVANTE_EXE, "--check"};
    Ended checked = run_while_file_held(folder, check, "RESULTS.DAT");
    Launch launch;
    launch.env = {"FOR_DISABLE_STACK_TRACE=1"};
    Ended run = run_while_file_held(folder, launch, "RESULTS.DAT");
    EXPECT_EQ(run.status, 30);
    EXPECT_EQ(run.err.rfind("forrtl: Sharing violation.\r\n", 0), 0u) << run.err;
    EXPECT_EQ(checked.status, 1) << checked.err;
    EXPECT_EQ(checked.err,
              "RESULTS.DAT: error: another run holds it (its lock): a run stops with status 30\n"
              "RESULTS.DAT: note: a run's first message: forrtl: Sharing violation.\n");
    EXPECT_EQ(checked.out.substr(checked.out.rfind("a run")),
              "a run stops with status 30: it cannot write RESULTS.DAT\n");
}

}  // namespace
