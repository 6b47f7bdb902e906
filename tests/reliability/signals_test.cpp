// Console events and SIGTERM while the program is blocked reading a DATA.DAT
// that is a named pipe.
#include <gtest/gtest.h>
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
        Child child(directory.path(), {});
        ASSERT_TRUE(wait_until_open(child.pid(), pipe_path)) << strsignal(c.signal_number);
        // Give it the moment to reach the read that blocks.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(kill(child.pid(), c.signal_number), 0);
        const Outcome outcome = child.wait();
        const std::string name = strsignal(c.signal_number);
        EXPECT_FALSE(outcome.exited) << name << ": the caller must see an interrupted run";
        EXPECT_EQ(outcome.signal, c.signal_number) << name;
        const std::string expected =
            c.event == nullptr ? "" : std::string("forrtl: error (200): program aborting due to ") + c.event + " event\r\r\n";
        EXPECT_EQ(outcome.err, expected) << name;  // no traceback
        EXPECT_EQ(outcome.out, "") << name;
        EXPECT_FALSE(fs::exists(directory / "KORVANTE.LOG")) << name;
        EXPECT_FALSE(fs::exists(directory / "RESULTS.DAT")) << name;
    }
}

}  // namespace
}  // namespace reliability
