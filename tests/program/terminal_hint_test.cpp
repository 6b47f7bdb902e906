// At a terminal, a run that stops with 1, 29 or 161 points to korvante
// --check and --fix in one line on standard error; through a pseudo-terminal here, as a
// person sees it. (Where standard error is a file or a pipe the line never
// appears: the end-to-end tests hold those bytes exact.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace {

struct AtTerminal {
    std::string err;  // what the terminal showed
    int status = -1;
};

// Runs korvante in `directory` with standard error on a pseudo-terminal and
// standard output discarded.
AtTerminal run_at_terminal(const std::filesystem::path& directory) {
    AtTerminal seen;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return seen;
    const std::string slave_name = ptsname(master);
    // Built before the fork: under an emulator the program is its argument.
    const std::vector<std::string> command = support::command_of({KORVANTE_BINARY});
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
        const int null = open("/dev/null", O_RDWR);
        if (slave < 0 || null < 0 || chdir(directory.c_str()) != 0) _exit(127);
        dup2(null, 0);
        dup2(null, 1);
        dup2(slave, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    seen.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The child has ended: what it wrote waits in the terminal's buffer.
    fcntl(master, F_SETFL, O_NONBLOCK);
    char bytes[4096];
    for (;;) {
        const ssize_t n = read(master, bytes, sizeof bytes);
        if (n <= 0) break;
        seen.err.append(bytes, static_cast<std::size_t>(n));
    }
    close(master);
    return seen;
}

constexpr char kHint[] =  // the terminal's CR LF
    "run 'korvante --check' to see where and why, and whether 'korvante --fix' repairs it\r\n";

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(TerminalHint, PointsToTheCheckAfterTheStopsItExplains) {
    struct Row {
        const char* what;
        const char* data;  // nullptr: no DATA.DAT
        int status;
    };
    std::string hundred_and_one;
    for (int k = 0; k <= 100; ++k) hundred_and_one += std::to_string(k) + " 1\n";
    for (const Row row : {Row{"rejected", "x y\n", 1}, Row{"missing", nullptr, 29},
                          Row{"too many", hundred_and_one.c_str(), 161}}) {
        harness::PrivateScratchDir dir;
        if (row.data != nullptr) dir.write("DATA.DAT", row.data);
        dir.write("NODI.DAT", "1\n");
        const AtTerminal seen = run_at_terminal(dir.path());
        EXPECT_EQ(seen.status, row.status) << row.what;
        EXPECT_TRUE(ends_with(seen.err, kHint)) << row.what << ": " << seen.err;
    }
}

TEST(TerminalHint, IsNotGivenAfterANormalRun) {
    harness::PrivateScratchDir dir;
    dir.write("DATA.DAT", "0 1\n1 3\n");
    dir.write("NODI.DAT", "1\n");
    const AtTerminal seen = run_at_terminal(dir.path());
    EXPECT_EQ(seen.status, 0);
    EXPECT_EQ(seen.err, "");
}

}  // namespace
