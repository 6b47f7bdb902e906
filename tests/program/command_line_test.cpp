// The command line: --help and --version print and touch nothing; any other
// argument is refused before a file is opened; no arguments run as always.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program/command_line.h"

namespace {

using program::CommandLineRequest;
using program::read_command_line;

// One row of the table. An empty argument counts as an argument, so `refused` keeps "" (an empty
// argument was named) apart from nullptr (nothing was refused).
struct Case {
    std::vector<const char*> arguments;  // after the program name
    CommandLineRequest request;
    const char* refused;                 // the argument named, or nullptr
};

// The rows fix exact, case-sensitive matching: "--HELP" and "--help=" are refused just as "-h" is.
// With two known options the row expects the first, and with two stray arguments the first is the
// one named.
TEST(CommandLine, JudgesEveryArgument) {
    const Case cases[] = {
        {{}, CommandLineRequest::run, nullptr},
        {{"--help"}, CommandLineRequest::help, nullptr},
        {{"--version"}, CommandLineRequest::version, nullptr},
        {{"--version", "--help"}, CommandLineRequest::version, nullptr},
        {{"other.dat"}, CommandLineRequest::unexpected, "other.dat"},
        {{""}, CommandLineRequest::unexpected, ""},
        {{"-h"}, CommandLineRequest::unexpected, "-h"},
        {{"--HELP"}, CommandLineRequest::unexpected, "--HELP"},
        {{"--help="}, CommandLineRequest::unexpected, "--help="},
        {{"--"}, CommandLineRequest::unexpected, "--"},
        // A stray argument is refused even beside --help: the user meant
        // something the program does not do.
        {{"--help", "DATA2.DAT"}, CommandLineRequest::unexpected, "DATA2.DAT"},
        {{"a", "b"}, CommandLineRequest::unexpected, "a"},
    };
    for (const Case& c : cases) {
        // The program name takes slot 0, as in a real argv, so a row with no arguments gives a
        // count of 1. No closing nullptr is added: the reader has to go by the count.
        std::vector<const char*> argv{"korvante"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const auto verdict = read_command_line(static_cast<int>(argv.size()), argv.data());
        const std::string shown = argv.size() > 1 ? argv[1] : "(none)";
        EXPECT_EQ(verdict.request, c.request) << shown;
        if (c.refused == nullptr) {
            EXPECT_EQ(verdict.argument, nullptr) << shown;
        } else {
            // Fatal, so that a missing name stops here and is told apart from a wrong one.
            ASSERT_NE(verdict.argument, nullptr) << shown;
            EXPECT_STREQ(verdict.argument, c.refused) << shown;
        }
    }
}

// The call is made in the test process itself, so an exit inside it would end the whole test
// binary and not just fail this test.
TEST(CommandLine, NoArgumentsReturnToTheRun) {
    const char* argv[] = {"korvante"};
    program::obey_command_line(1, argv);
    SUCCEED();  // reaching this line is the point: the run goes on
}

TEST(CommandLine, RefusalEndsWithStatusTwo) {
    const char* argv[] = {"korvante", "other.dat"};
    // The call ends its process, so EXPECT_EXIT runs it in a child and matches that child's
    // standard error against the pattern. The pattern is a regular expression, hence the escaped
    // parentheses.
    EXPECT_EXIT(program::obey_command_line(2, argv), testing::ExitedWithCode(2),
                "^korvante: unexpected argument 'other.dat'; korvante takes no arguments "
                "\\(see --help\\)\n$");
}

// ---- The built program ----------------------------------------------------

struct Outcome {
    int status = -1;  // exit status, or -1 when the process did not exit
    std::string out;
    std::string err;
};

// Reads until end of file or an error, then closes the descriptor, which the caller must not use
// again. End of file comes only when every copy of the pipe's write end is closed.
std::string slurp(int fd) {
    std::string text;
    char block[4096];
    for (ssize_t got; (got = read(fd, block, sizeof block)) > 0;) text.append(block, got);
    close(fd);
    return text;
}

// Runs the program in `directory` with the given arguments.
Outcome run_korvante(const std::filesystem::path& directory, std::vector<std::string> arguments) {
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        // Changing directory in the child leaves the test process where it was. Failure here or in
        // execv gives status 127, and _exit skips the exit handlers and stdio buffers inherited
        // from the test process.
        if (chdir(directory.c_str()) != 0) _exit(127);
        // The pointers refer to the strings in `arguments`, which outlive the execv call; execv
        // needs the closing nullptr to find the end of the list.
        std::vector<char*> argv{const_cast<char*>(KORVANTE_BINARY)};
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(KORVANTE_BINARY, argv.data());
        _exit(127);
    }
    // The parent's copies of the write ends must go before reading, or slurp would wait forever
    // for an end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    Outcome outcome;
    // Standard error is small; read standard output first, then the rest.
    outcome.out = slurp(out_pipe[0]);
    outcome.err = slurp(err_pipe[0]);
    int wait_status = 0;
    // Waiting comes after the reads: a child blocked on a full pipe would never exit if nobody
    // were emptying it.
    waitpid(child, &wait_status, 0);
    if (WIFEXITED(wait_status)) outcome.status = WEXITSTATUS(wait_status);
    return outcome;
}

// Gives each test a fresh directory of its own, removed afterwards, so files left by one run
// cannot affect another.
class BuiltProgram : public testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place with the name it chose.
        char pattern[] = "/tmp/korvante_cli_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    void write_file(const char* name, const std::string& content) {
        // The temporary stream is destroyed at the end of this statement, so the content is
        // flushed and the file closed before the program is started.
        std::ofstream(directory_ / name, std::ios::binary) << content;
    }
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory_))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no set order; sorting lets two listings be compared directly.
        // Only names are compared, so a changed content would not show.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path directory_;
};

TEST_F(BuiltProgram, HelpAndVersionPrintAndTouchNothing) {
    // A directory ready for a run: a run would create KORVANTE.LOG and RESULTS.DAT.
    write_file("DATA.DAT", "0 1\n1 3\n2 9\n");
    write_file("NODI.DAT", "1.5\n");
    const auto before = listing();

    const Outcome help = run_korvante(directory_, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out, program::help_text());
    EXPECT_NE(help.out.find("Usage: korvante"), std::string::npos);

    const Outcome version = run_korvante(directory_, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    // "korvante " and a version of digits and points, on one line.
    const std::string prefix = "korvante ";
    // At least one character must stand between the prefix and the newline. Fatal, because the
    // substr below relies on it: "korvante 1.2.3\n" has 15 characters, and 15 - 9 - 1 leaves the 5
    // of "1.2.3".
    ASSERT_GT(version.out.size(), prefix.size() + 1);
    EXPECT_EQ(version.out.compare(0, prefix.size(), prefix), 0) << version.out;
    EXPECT_EQ(version.out.back(), '\n');
    const std::string number = version.out.substr(prefix.size(), version.out.size() - prefix.size() - 1);
    EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << version.out;
    EXPECT_EQ(std::count(number.begin(), number.end(), '.'), 2) << version.out;

    EXPECT_EQ(listing(), before);
}

TEST_F(BuiltProgram, RefusesAnArgumentBeforeOpeningAnything) {
    write_file("DATA.DAT", "0 1\n1 3\n2 9\n");
    write_file("NODI.DAT", "1.5\n");
    write_file("RESULTS.DAT", "older results\n");
    const auto before = listing();

    const Outcome refused = run_korvante(directory_, {"other.dat"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "korvante: unexpected argument 'other.dat'; korvante takes no arguments "
              "(see --help)\n");
    EXPECT_EQ(listing(), before);  // no run log was created
    // The listing would be the same if RESULTS.DAT had been emptied or rewritten, so its content
    // is checked too.
    std::ifstream results(directory_ / "RESULTS.DAT", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(results), {}), "older results\n");
}

TEST_F(BuiltProgram, RefusalComesBeforeAMissingFileIsNoticed) {
    // Without DATA.DAT a run ends with diagnostic 29; the argument is refused first.
    const Outcome refused = run_korvante(directory_, {"DATA.DAT"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err.find("forrtl"), std::string::npos) << refused.err;
    EXPECT_TRUE(listing().empty());
}

TEST_F(BuiltProgram, WithoutArgumentsTheRunGoesOn) {
    write_file("DATA.DAT", "0 1\n1 3\n2 9\n");
    write_file("NODI.DAT", "1.5\n");
    const Outcome run = run_korvante(directory_, {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    // The polynomial through (0,1), (1,3) and (2,9) is 1 + 2x^2, which at 1.5 gives 1 + 4.5 = 5.5.
    // Binary mode keeps the bytes as written, so the spacing and the "\r\n" ending are compared as
    // well.
    std::ifstream results(directory_ / "RESULTS.DAT", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(results), {}),
              "   1.500000       5.500000    \r\n");
}

}  // namespace
